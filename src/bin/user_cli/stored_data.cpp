#include "stored_data.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace uc::cli {

namespace {

constexpr std::array<std::string_view, 4> stored_data_keys{"ars", "ipInfo", "globalCtx",
                                                           "idUseData"};

template <class T>
std::optional<json::JsonError> store(std::optional<T>& dst, json::Result<T>&& r) {
  if (!r) return std::move(r.error());
  dst.emplace(std::move(*r));
  return std::nullopt;
}

}  // namespace

json::Result<StoredData> StoredData::from_json(const json::Json& j) {
  std::optional<id::ArInfos> ars;
  std::optional<id::IpInfo> ip_info;
  std::optional<id::GlobalContext> global;
  std::optional<id::IdObjectUseData> use_data;
  auto err = json::read_record(
      j, "StoredData", stored_data_keys,
      [&](std::size_t i, const json::Json& v) -> std::optional<json::JsonError> {
        switch (i) {
          case 0: return store(ars, id::ArInfos::from_json(v));
          case 1: return store(ip_info, id::IpInfo::from_json(v));
          case 2: return store(global, id::GlobalContext::from_json(v));
          default: return store(use_data, id::IdObjectUseData::from_json(v));
        }
      });
  if (err) return std::unexpected(std::move(*err));
  return StoredData{std::move(*ars), std::move(*ip_info), std::move(*global), std::move(*use_data)};
}

json::OrderedJson to_json(const StoredData& v) {
  json::OrderedJson j = json::OrderedJson::object();
  j["ars"] = to_json(v.ars);
  j["ipInfo"] = to_json(v.ip_info);
  j["globalCtx"] = to_json(v.global_ctx);
  j["idUseData"] = to_json(v.id_use_data);
  return j;
}

json::Result<json::Versioned<StoredData>> versioned_stored_data_from_json(const json::Json& j) {
  auto versioned = json::read_versioned(j);
  if (!versioned) return std::unexpected(std::move(versioned.error()));
  auto value = StoredData::from_json(versioned->value);
  if (!value) return std::unexpected(json::in_field(std::move(value.error()), "value"));
  return json::Versioned<StoredData>{versioned->version, std::move(*value)};
}

}  // namespace uc::cli
