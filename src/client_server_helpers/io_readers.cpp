// The readers of the named input files, over the records of the identity layer.
#include "uc/client_server_helpers/io.hpp"
#include "uc/id/types.hpp"

namespace uc::client_server_helpers {

using crypto_common::Error;

// The template argument selects the record to decode, and the message is the one for a refused
// version; a new reader needs a matching pair.
std::expected<id::IpInfo, Error> read_ip_info(const Path& path) {
  return read_versioned_file<id::IpInfo>(path, invalid_ip_version_message);
}

std::expected<id::ArInfos, Error> read_anonymity_revokers(const Path& path) {
  return read_versioned_file<id::ArInfos>(path, invalid_ars_version_message);
}

std::expected<id::GlobalContext, Error> read_global_context(const Path& path) {
  return read_versioned_file<id::GlobalContext>(path, invalid_global_version_message);
}

// Shares its version message with read_id_object_v1, so that text alone does not tell which reader
// failed.
std::expected<id::IdentityObject, Error> read_id_object(const Path& path) {
  return read_versioned_file<id::IdentityObject>(path, invalid_id_object_version_message);
}

// Differs from read_id_object only in the record type, so the caller has to know which kind the
// file holds.
std::expected<id::IdentityObjectV1, Error> read_id_object_v1(const Path& path) {
  return read_versioned_file<id::IdentityObjectV1>(path, invalid_id_object_version_message);
}

}  // namespace uc::client_server_helpers
