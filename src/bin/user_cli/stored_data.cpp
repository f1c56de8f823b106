/*
 * Converts StoredData to and from JSON through one field table, and reads the versioned wrapper
 * around it.
 */
#include "stored_data.hpp"

namespace uc::cli {

namespace json = crypto_common::json;

namespace {

// Reading and writing share this table, so renaming an entry changes both directions at once and
// files written under the old name no longer match.
constexpr auto stored_data_fields =
    json::fields(json::field("ars", &StoredData::ars, json::record_codec<id::ArInfos>),
                 json::field("ipInfo", &StoredData::ip_info, json::record_codec<id::IpInfo>),
                 json::field("globalCtx", &StoredData::global_ctx, json::record_codec<id::GlobalContext>),
                 json::field("idUseData", &StoredData::id_use_data, json::record_codec<id::IdObjectUseData>));

}  // namespace

json::Result<StoredData> StoredData::from_json(const json::Json& j) {
  return json::read_fields<StoredData>(j, "StoredData", stored_data_fields);
}

json::OrderedJson to_json(const StoredData& v) { return json::write_fields<json::OrderedJson>(v, stored_data_fields); }

json::Result<json::Versioned<StoredData>> versioned_stored_data_from_json(const json::Json& j) {
  auto versioned = json::read_versioned(j);
  if (!versioned) return std::unexpected(std::move(versioned.error()));
  auto value = StoredData::from_json(versioned->value);
  // Marks the error as lying inside "value", since from_json sees only the payload and cannot know
  // where it sat in the file.
  if (!value) return std::unexpected(json::in_field(std::move(value.error()), "value"));
  return json::Versioned<StoredData>{versioned->version, std::move(*value)};
}

}  // namespace uc::cli
