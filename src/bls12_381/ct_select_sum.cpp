// Sums of public points chosen one by one by secret bits, such as the bit commitment of a range
// proof: one masked select and one complete addition per term, the same sequence of operations
// and the same memory addresses for every choice.
#include <algorithm>
#include <vector>

#include "detail/ct.hpp"
#include "detail/msm_detail.hpp"

namespace uc::bls12_381 {

using namespace detail;

G1 select_sum(const G1& start, std::span<const G1> if_set, std::span<const G1> if_clear,
              std::span<const std::uint64_t> choose) {
  const std::size_t n = std::min({if_set.size(), if_clear.size(), choose.size()});
  // The points are public: their affine forms and whether one of them is the identity may be
  // computed by the fast, branching code.
  std::vector<G1Jac> jac(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    jac[2 * i] = to_jac(if_set[i]);
    jac[2 * i + 1] = to_jac(if_clear[i]);
  }
  const std::vector<Affine<Fp>> aff = batch_to_affine<Fp>(jac);
  const bool all_finite =
      std::none_of(aff.begin(), aff.end(), [](const Affine<Fp>& p) { return p.infinity; });
  // The start may itself be secret (a blinding term): it enters through the masked conversion.
  Proj<Fp> acc = proj_of_jac(to_jac(start));
  if (all_finite) {
    // The mixed complete addition takes a finite affine point, which both candidates are.
    for (std::size_t i = 0; i < n; ++i) {
      AffXY<Fp> t{aff[2 * i + 1].x, aff[2 * i + 1].y};
      ct_cmov(t, AffXY<Fp>{aff[2 * i].x, aff[2 * i].y}, ct_mask(choose[i] & 1));
      acc = proj_add_affine(acc, t);
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      Proj<Fp> t = proj_of_jac(jac[2 * i + 1]);
      ct_cmov(t, proj_of_jac(jac[2 * i]), ct_mask(choose[i] & 1));
      acc = proj_add(acc, t);
    }
  }
  return from_jac(jac_of_proj(acc));
}

}  // namespace uc::bls12_381
