// The private data that generate-request stores and create-credential reads back: the public
// files the identity was requested with (every revoker of the list, not only the chosen ones)
// and the identity's secrets.
#pragma once

#include "uc/crypto_common/json.hpp"
#include "uc/id/types.hpp"

namespace uc::cli {

// {"ars", "ipInfo", "globalCtx", "idUseData"}, written in this order; all four required.
struct StoredData {
  id::ArInfos ars;
  id::IpInfo ip_info;
  id::GlobalContext global_ctx;
  id::IdObjectUseData id_use_data;

  [[nodiscard]] static crypto_common::json::Result<StoredData> from_json(const crypto_common::json::Json& j);
};
[[nodiscard]] crypto_common::json::OrderedJson to_json(const StoredData& v);

// The versioned file: {"v": <version>, "value": StoredData}. The version is returned for the
// caller to judge; the payload is decoded whatever it is.
[[nodiscard]] crypto_common::json::Result<crypto_common::json::Versioned<StoredData>> versioned_stored_data_from_json(
    const crypto_common::json::Json& j);

}  // namespace uc::cli
