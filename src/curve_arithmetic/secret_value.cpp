// The shared holder of one secret scalar.
#include "uc/curve_arithmetic/curve_arithmetic.hpp"

namespace uc::curve_arithmetic {

using crypto_common::Error, crypto_common::Secret, crypto_common::Source;

Value::Value(const Scalar& s) : node_(new Node{s, 1}) {}

Value Value::generate(Rng& rng) {
  // Drawn straight into the node, so the scalar passes through no local variable of this function.
  Value v(Scalar::zero());
  generate_scalar_in_place(rng, v.node_->scalar);
  return v;
}

Value Value::generate_non_zero(Rng& rng) {
  Value v(Scalar::zero());
  generate_non_zero_scalar_in_place(rng, v.node_->scalar);
  return v;
}

Value::Value(const Secret<Scalar>& s) : Value(s.expose()) {}

// A copy shares the node: both handles see one scalar. Copying an empty handle gives another empty
// one.
Value::Value(const Value& o) noexcept : node_(o.node_) {
  if (node_) ++node_->count;
}

Value::Value(Value&& o) noexcept : node_(o.node_) { o.node_ = nullptr; }

Value& Value::operator=(const Value& o) noexcept {
  // Comparing nodes, not addresses, makes assignment between two handles of one node a no-op,
  // self-assignment included.
  if (node_ != o.node_) {
    if (o.node_) ++o.node_->count;
    release();
    node_ = o.node_;
  }
  return *this;
}

Value& Value::operator=(Value&& o) noexcept {
  // Without this test a self-move would release the node and leave the handle empty.
  if (this != &o) {
    release();
    node_ = o.node_;
    o.node_ = nullptr;
  }
  return *this;
}

Value::~Value() { release(); }

// Secure memory wipes the node (the scalar with it) as it takes the memory back.
void Value::release() noexcept {
  if (node_ && --node_->count == 0) delete node_;
  // Nulling the pointer makes a second release() do nothing.
  node_ = nullptr;
}

std::expected<Value, Error> Value::deserial(Source& in) {
  auto s = Secret<Scalar>::deserial(in);
  if (!s) return std::unexpected(std::move(s.error()));
  return Value(*s);
}

}  // namespace uc::curve_arithmetic
