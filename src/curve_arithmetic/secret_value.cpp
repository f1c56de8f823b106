// Zeroing holders of secret scalars.
#include "uc/crypto_common/hashes.hpp"
#include "uc/curve_arithmetic/curve_arithmetic.hpp"

namespace uc {

void wipe_bytes(void* p, std::size_t n) { secure_wipe(p, n); }

Value::Value(const Scalar& s) : node_(new Node{Secret<Scalar>(s), 1}) {}

Value Value::generate(Rng& rng) {
  Scalar s = generate_scalar(rng);
  Value v(s);
  wipe_bytes(&s, sizeof s);
  return v;
}

Value Value::generate_non_zero(Rng& rng) {
  Scalar s = generate_non_zero_scalar(rng);
  Value v(s);
  wipe_bytes(&s, sizeof s);
  return v;
}

Value::Value(const Value& o) noexcept : node_(o.node_) {
  if (node_) ++node_->count;
}

Value::Value(Value&& o) noexcept : node_(o.node_) { o.node_ = nullptr; }

Value& Value::operator=(const Value& o) noexcept {
  if (node_ != o.node_) {
    if (o.node_) ++o.node_->count;
    release();
    node_ = o.node_;
  }
  return *this;
}

Value& Value::operator=(Value&& o) noexcept {
  if (this != &o) {
    release();
    node_ = o.node_;
    o.node_ = nullptr;
  }
  return *this;
}

Value::~Value() { release(); }

// The Secret's destructor overwrites the scalar before the node's memory is freed.
void Value::release() noexcept {
  if (node_ && --node_->count == 0) delete node_;
  node_ = nullptr;
}

std::expected<Value, Error> Value::deserial(Source& in) {
  auto s = uc::deserial<Scalar>(in);
  if (!s) return std::unexpected(std::move(s.error()));
  Value v(*s);
  wipe_bytes(&*s, sizeof(Scalar));
  return v;
}

}  // namespace uc
