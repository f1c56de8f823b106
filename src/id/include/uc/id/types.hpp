// The records of the identity layer: public parameters, attributes and identity objects,
// credentials and the user's private data.
//
// Conventions, the same for every record:
//   - A record is a plain struct with a defaulted operator== where its members allow one;
//     values with an invariant (ArIdentity, AttributeKind, YearMonth) are built only through
//     their checked `create`.
//   - JSON writing: a free function `to_json(const T&)` found by argument-dependent lookup.
//     Records that the tool writes field by field return `json::OrderedJson` with the keys in
//     declaration order; records that are written as generic trees (credentials, account
//     keys, commitment randomness) return `json::Json`, whose objects sort their keys by text
//     ("10" before "2", "UNNAMED#20" before "dob"). Converting an OrderedJson to a Json gives
//     the sorted form of the same record.
//   - JSON reading: `static json::Result<T> T::from_json(const json::Json&)`. Keys may come in
//     any order, unknown keys are skipped, every key is required (the first missing one in
//     declaration order is named), and a record may also be given as an array of its field
//     values in declaration order. Every error carries the dotted path of the field it
//     happened in. Reading the private data from text with json::parse_strict makes a
//     repeated key an error; json::parse keeps the last value.
//   - Binary form, where the record is hashed, put in a transcript or written as a hex field:
//     `void serial(Buffer&) const` and `static std::expected<T, Error> deserial(Source&)`,
//     used through crypto_common::serial / crypto_common::deserial / to_bytes / from_bytes.
#pragma once

#include "uc/id/constants.hpp"
#include "uc/id/types_attributes.hpp"
#include "uc/id/types_basic.hpp"
#include "uc/id/types_credential.hpp"
#include "uc/id/types_identity.hpp"
#include "uc/id/types_private.hpp"
#include "uc/id/types_public.hpp"
