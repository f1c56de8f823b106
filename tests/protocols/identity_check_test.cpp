// An identity object is checked against its holder and its provider before a credential is
// made from it.
#include <gtest/gtest.h>

#include "flow_support.hpp"

namespace uc::protocols_test {

using curve_arithmetic::G1;

namespace {

using tk::DeterministicRng;

// Accepts one identity in both request versions, then walks a table of single changes. Each entry
// states the exact message, so the test also pins which of the two checks, holder or signature,
// refuses it.
TEST(IdentityObjectCheck, AcceptsTheObjectAsIssuedAndRefusesEveryOther) {
  Layer layer(Layer::params(2));
  DeterministicRng rng("identity check");
  const auto attrs = attributes({{0, "Grace"}, {7, "AB123"}}, 5);
  const V0Identity mine = v0_identity(layer, layer.all(), 2, attrs, rng);
  // The attributes and the provider are the same as for the first identity. The holder's secrets
  // differ, because the shared rng has moved on, and so does the threshold.
  const V0Identity theirs = v0_identity(layer, layer.all(), 1, attrs, rng);
  const auto& ip = layer.gen.ip_info;
  const auto& global = layer.gen.global;
  ASSERT_TRUE(id::check_identity_object(ip, global, id::view(mine.object), mine.use_data));

  // The same secrets through a version-1 request.
  auto pio_v1 = id::generate_pio_v1(layer.ctx(layer.all()), id::Threshold{1}, mine.use_data, rng);
  ASSERT_TRUE(pio_v1.has_value());
  auto v1 = tk::issue_identity_object_v1(layer.pub(), layer.gen.ip_secret, pio_v1->first, attrs, rng);
  ASSERT_TRUE(v1.has_value());
  ASSERT_TRUE(id::check_identity_object(ip, global, id::view(*v1), mine.use_data));

  // The version 0 message names the JSON path under pubInfoForIp. The version 1 message at the end
  // has a shorter path, so the two texts can't be shared.
  const std::string another_holder_v0 =
      "The identity object was issued to another holder: its idCredPub at "
      "`preIdentityObject.pubInfoForIp.idCredPub` does not match the holder's idCredSec.";
  // Expected wherever the idCredPub still matches the holder, since the signature check is then
  // the one that fails.
  const std::string signature(id::identity_object_signature_message);

  // Each variant starts as a full copy of the good object and has one part altered, so a refusal
  // can be traced to that part.
  auto changed_attribute = mine.object;
  changed_attribute.attribute_list.chosen_attributes.at(id::AttributeTag{7}) = kind("AB124");
  auto removed_attribute = mine.object;
  removed_attribute.attribute_list.chosen_attributes.erase(id::AttributeTag{0});
  auto later_valid_to = mine.object;
  later_valid_to.attribute_list.valid_to = ym(2031, 5);
  auto other_threshold = mine.object;
  // With two revokers a threshold of 1 is itself a permitted choice. It is refused because the
  // signature covers the threshold of 2.
  other_threshold.pre_identity_object.choice_ar_data.threshold = id::Threshold{1};
  auto other_signature = mine.object;
  // This signature comes from the same provider and is good for the other holder's messages, but
  // not for these.
  other_signature.signature = theirs.object.signature;
  auto other_sigma2 = mine.object;
  // Adding the generator keeps sigma2 a valid group element, so the object stays well formed and
  // the signature equation has to catch it.
  other_sigma2.signature.sigma2 = other_sigma2.signature.sigma2 + G1::generator();
  // Another holder's object with this holder's idCredPub pasted in: the signature catches it.
  auto pasted_id_cred_pub = theirs.object;
  // With this point replaced the holder comparison passes, so the expected message is the one
  // about the signature.
  pasted_id_cred_pub.pre_identity_object.pub_info_for_ip.id_cred_pub =
      mine.object.pre_identity_object.pub_info_for_ip.id_cred_pub;
  // The right idCredSec with another holder's PRF key.
  const auto mixed_use_data = use_data_of(
      mine.use_data.aci.cred_holder_info.id_cred.id_cred_sec.expose(),
      theirs.use_data.aci.prf_key.key.expose(), mine.use_data.randomness.randomness.expose());

  // The entries hold references, so the objects built above must outlive the table. The expected
  // text is stored by value.
  const struct {
    const char* name;
    const id::IdentityObject& object;
    const id::IdObjectUseData& use_data;
    std::string error;
  } refused[] = {
      {"another holder's object", theirs.object, mine.use_data, another_holder_v0},
      {"a changed attribute", changed_attribute, mine.use_data, signature},
      {"a removed attribute", removed_attribute, mine.use_data, signature},
      {"a later validTo", later_valid_to, mine.use_data, signature},
      {"another threshold", other_threshold, mine.use_data, signature},
      {"another object's signature", other_signature, mine.use_data, signature},
      {"a changed sigma2", other_sigma2, mine.use_data, signature},
      {"another holder's object with this idCredPub", pasted_id_cred_pub, mine.use_data, signature},
      {"another PRF key", mine.object, mixed_use_data, signature},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto r = id::check_identity_object(ip, global, id::view(c.object), c.use_data);
    // This is fatal because the next line reads the error, which is there only when the check
    // refused.
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, c.error);
  }
  // The holder mismatch again, this time on the version 1 object, to pin the path where that
  // format keeps idCredPub.
  auto r = id::check_identity_object(ip, global, id::view(*v1), theirs.use_data);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message,
            "The identity object was issued to another holder: its idCredPub at "
            "`preIdentityObject.idCredPub` does not match the holder's idCredSec.");
}

}  // namespace
}  // namespace uc::protocols_test
