// Writes detail/fp_adx.hpp and include/uc/bls12_381/detail/fr_adx.hpp (public, for the inline
// scalar product): the x86-64 kernels of the field arithmetic,
// each built here from one description of its round, so that a change to a round reaches every
// unrolled copy of it. The generated headers are checked in; the test curve_asm_generated runs
// this program with --check and fails when they differ from what it writes.
//
//   field_asm_gen DIR          write both files under DIR, the folder src/bls12_381
//   field_asm_gen --check DIR  exit status 1 when either file differs
#include <cstdio>
#include <functional>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

std::string reg(const std::string& name) { return "%[" + name + "]"; }
std::string off(std::size_t words, const std::string& base) {
  return std::to_string(8 * words) + "(" + reg(base) + ")";
}
// A word of a memory operand: "16+%[m]". Only for operands that are symbols (the constants);
// a stack operand may print as "(%rsp)", to which an offset cannot be prefixed, so arrays on the
// stack are passed as one operand per word instead (wordop).
std::string word(std::size_t words, const std::string& mem) { return std::to_string(8 * words) + "+" + reg(mem); }
std::string wordop(const std::string& name, std::size_t j) { return reg(name + std::to_string(j)); }
std::string wordop_decls(const std::string& name, const std::string& array, std::size_t count, const std::string& mod) {
  std::string s;
  for (std::size_t j = 0; j < count; ++j) {
    s += "[" + name + std::to_string(j) + "] \"" + mod + "\"(" + array + "[" + std::to_string(j) + "])";
    s += j + 1 < count ? (j % 6 == 5 ? ",\n        " : ", ") : "";
  }
  return s;
}
std::string t(std::size_t i) { return "t" + std::to_string(i); }

// The zero that carries are added with and the way both flags are cleared: %rax zeroed by
// the clearing xor, or (where every register is taken) a zero in memory and a test of %rdx,
// which clears CF and OF without a register.
struct ZeroMode {
  std::string zero = "%%rax";
  bool in_memory = false;
};
ZeroMode g_zero;

struct Asm {
  Lines body;
  void op(const std::string& s) { body.push_back(s); }
  void note(const std::string& s) { body.push_back("// " + s); }
  // rdx = src with both flags clear.
  void load_rdx(const std::string& src) {
    if (!g_zero.in_memory) op("xorl %%eax, %%eax");
    op("movq " + src + ", %%rdx");
    if (g_zero.in_memory) op("testq %%rdx, %%rdx");
  }
  void clear_after_rdx() { op(g_zero.in_memory ? "testq %%rdx, %%rdx" : "xorl %%eax, %%eax"); }
  // The instruction lines as C string literals, comments as C++ comments.
  [[nodiscard]] std::string text() const {
    std::string out;
    for (const auto& l : body) {
      if (l.rfind("// ", 0) == 0) {
        out += "      " + l + "\n";
      } else {
        out += "      \"" + l + "\\n\\t\"\n";
      }
    }
    return out;
  }
};

// Names of the rotating accumulator: after r reduction rounds, word j of the running value
// lives in t[(r + j) mod (n + 1)], so no word ever moves.
struct Rot {
  std::size_t n;
  [[nodiscard]] std::string at(std::size_t r, std::size_t j) const { return t((r + j) % (n + 1)); }
};

// acc += a * rdx over n words starting at word 0 of the rotation r, the product's low words in
// the OF chain and its high words in the CF chain; the top word (which holds zero) receives the
// last high word and both carries. Both flags must be clear before.
void row_mac(Asm& s, const Rot& rot, std::size_t r, std::size_t n, const std::string& src,
             bool src_is_mem_operand) {
  for (std::size_t j = 0; j < n; ++j) {
    const std::string a = src_is_mem_operand ? word(j, src) : off(j, src);
    s.op("mulxq " + a + ", %[lo], %[hi]");
    s.op("adoxq %[lo], " + reg(rot.at(r, j)));
    s.op("adcxq %[hi], " + reg(rot.at(r, j + 1)));
  }
  s.op("adoxq " + g_zero.zero + ", " + reg(rot.at(r, n)));
}

// The first product row into fresh words: acc = a * rdx (one carry chain).
void row_first(Asm& s, const Rot& rot, std::size_t n, const std::string& ap) {
  s.op("mulxq " + off(0, ap) + ", " + reg(rot.at(0, 0)) + ", " + reg(rot.at(0, 1)));
  for (std::size_t j = 1; j < n; ++j) {
    s.op("mulxq " + off(j, ap) + ", %[lo], " + reg(rot.at(0, j + 1)));
    s.op("adcxq %[lo], " + reg(rot.at(0, j)));
  }
  s.op("adcxq " + g_zero.zero + ", " + reg(rot.at(0, n)));
}

// One Montgomery round: q = acc0 * (-m^-1) mod 2^64, acc += q m, which clears word 0.
void reduce_round(Asm& s, const Rot& rot, std::size_t r, std::size_t n) {
  s.op("movq " + reg(rot.at(r, 0)) + ", %%rdx");
  s.op("imulq %[inv], %%rdx");
  s.clear_after_rdx();
  row_mac(s, rot, r, n, "m", true);
}

// The same round for a modulus whose low word is m0 = 2^64 - 2^32 + 1 (so -m^-1 = -(2^32 + 1)
// mod 2^64), without the multiplier for q and for q m0: q = -(t0 + t0 2^32) mod 2^64, and
// (t0 + q m0) / 2^64 = q - floor(q / 2^32) + carry(q + t0), since q m0 = q 2^64 - q 2^32 + q
// and t0 + q - q 2^32 vanishes modulo 2^64. That high word joins the CF chain at word 1.
void reduce_round_sparse(Asm& s, const Rot& rot, std::size_t r, std::size_t n) {
  const std::string t0 = reg(rot.at(r, 0));
  s.op("movq " + t0 + ", %%rdx");
  s.op("shlq $32, %%rdx");
  s.op("addq " + t0 + ", %%rdx");
  s.op("negq %%rdx");
  s.op("movq %%rdx, %[hi]");
  s.op("shrq $32, %[hi]");
  s.op("movq %%rdx, %[lo]");
  s.op("addq " + t0 + ", %[lo]");
  s.op("movq %%rdx, %[lo]");
  s.op("adcq $0, %[lo]");
  s.op("subq %[hi], %[lo]");
  s.clear_after_rdx();
  s.op("adcxq %[lo], " + reg(rot.at(r, 1)));
  for (std::size_t j = 1; j < n; ++j) {
    s.op("mulxq " + word(j, "m") + ", %[lo], %[hi]");
    s.op("adoxq %[lo], " + reg(rot.at(r, j)));
    s.op("adcxq %[hi], " + reg(rot.at(r, j + 1)));
  }
  s.op("adoxq " + g_zero.zero + ", " + reg(rot.at(r, n)));
  // Word 0 is now zero, as the rotation expects of the next top word.
  s.op("xorl %k" + t0.substr(1) + ", %k" + t0.substr(1));
}

// result - m kept unless it borrows: res[j] -= m[j] into the scratch registers tmp[j].
void subtract_once(Asm& s, const std::vector<std::string>& res, const std::vector<std::string>& tmp) {
  for (std::size_t j = 0; j < res.size(); ++j) {
    s.op("movq " + res[j] + ", " + tmp[j]);
    s.op(std::string(j == 0 ? "subq " : "sbbq ") + word(j, "m") + ", " + tmp[j]);
  }
  for (std::size_t j = 0; j < res.size(); ++j) s.op("cmovncq " + tmp[j] + ", " + res[j]);
}

std::string decl_words(std::size_t count, const std::string& extra) {
  std::string s = "  u64 ";
  for (std::size_t i = 0; i < count; ++i) s += t(i) + ", ";
  return s + extra + ";\n";
}

std::string out_words(std::size_t count, const std::string& mod) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) {
    s += "[" + t(i) + "] \"" + mod + "\"(" + t(i) + ")," + (i % 5 == 4 ? "\n        " : " ");
  }
  return s;
}

std::string limbs_of(const std::vector<std::string>& regs) {
  std::string s = "{";
  for (std::size_t j = 0; j < regs.size(); ++j) s += (j ? ", " : "") + regs[j];
  return s + "}";
}

// ---- Montgomery product (CIOS, Koc, Acar, Kaliski 1996): n product rows, each followed by
// its reduction round, in n + 1 rotating words. Needs m < 2^(64n - 1) so that every running
// value fits n + 1 words and the result is below 2m.
std::string mont_mul(const std::string& fn, std::size_t n, const std::string& params,
                     const std::string& mont, bool sparse_low = false, bool final_subtraction = true) {
  Asm s;
  const Rot rot{n};
  for (std::size_t i = 0; i < n; ++i) {
    s.note("round " + std::to_string(i) + ": t += a * b[" + std::to_string(i) + "], then the reduction of word " +
           std::to_string(i));
    s.load_rdx(off(i, "b"));
    if (i == 0) {
      row_first(s, rot, n, "ap");
    } else {
      row_mac(s, rot, i, n, "ap", false);
    }
    if (sparse_low) {
      reduce_round_sparse(s, rot, i, n);
    } else {
      reduce_round(s, rot, i, n);
    }
  }
  if (final_subtraction) {
    s.note("subtract m once unless that borrows (the result is below 2m)");
    std::vector<std::string> res, tmp{"%[lo]", "%[hi]", "%%rax", "%%rdx"};
    for (std::size_t j = 0; j < n; ++j) res.push_back(reg(rot.at(n, j)));
    // Beyond four, the free top word and the pointer to a serve as scratch.
    if (n > 4) tmp.push_back(reg(rot.at(n, n)));
    if (n > 5) tmp.push_back("%[ap]");
    subtract_once(s, res, tmp);
  }
  std::vector<std::string> vals;
  for (std::size_t j = 0; j < n; ++j) vals.push_back(rot.at(n, j));
  const std::string N = std::to_string(n);
  std::string o;
  o += "__attribute__((always_inline)) inline Limbs<" + N + "> " + fn + "(const Limbs<" + N + ">& a, const Limbs<" + N +
       ">& b) {\n";
  o += decl_words(n + 1, "lo, hi");
  o += "  const u64* ap = a.data();\n";
  o += "  asm(\n" + s.text();
  o += "      : " + out_words(n + 1, "=&r") + "[lo] \"=&r\"(lo), [hi] \"=&r\"(hi), [ap] \"+&r\"(ap)\n";
  o += "      : [b] \"r\"(b.data()), [m] \"m\"(" + params + "::modulus), [inv] \"m\"(" + mont + "::inv), \"m\"(a), \"m\"(b)\n";
  o += "      : \"rax\", \"rdx\", \"cc\");\n";
  o += "  (void)" + rot.at(n, n) + ";\n";
  o += "  return Limbs<" + N + ">" + limbs_of(vals) + ";\n}\n";
  return o;
}

std::vector<std::string> result_regs(std::size_t n) {
  const Rot rot{n};
  std::vector<std::string> res;
  for (std::size_t j = 0; j < n; ++j) res.push_back(reg(rot.at(n, j)));
  return res;
}
std::vector<std::string> result_vals(std::size_t n) {
  const Rot rot{n};
  std::vector<std::string> res;
  for (std::size_t j = 0; j < n; ++j) res.push_back(rot.at(n, j));
  return res;
}

// ---- (x0 y0 + x1 y1) 2^-384 mod p in one pass: each round adds both rows, x0 * y0[i] and
// x1 * y1[i], and then reduces once (18 products a round, no 768-bit value in memory). For
// inputs below p every running value stays below 3p + 1 < 2^383 (seven words), and the result
// (x0 y0 + x1 y1 + q p) / 2^384 < p (1 + 2p / 2^384) is below 2p: one subtraction finishes.
// y1 must follow y0 in memory (the two coefficients of an Fp2); the swapped form pairs x0 with
// y1 and x1 with y0.
std::string fp_mul_sum2(const std::string& fn, bool swapped) {
  const std::size_t n = 6;
  Asm s;
  const Rot rot{n};
  const std::size_t y0 = swapped ? n : 0, y1 = swapped ? 0 : n;
  for (std::size_t i = 0; i < n; ++i) {
    s.note("round " + std::to_string(i) + ": t += x0 * y0[" + std::to_string(i) + "] + x1 * y1[" + std::to_string(i) +
           "], then the reduction of word " + std::to_string(i));
    s.load_rdx(off(y0 + i, "y"));
    if (i == 0) {
      row_first(s, rot, n, "x0");
    } else {
      row_mac(s, rot, i, n, "x0", false);
    }
    s.load_rdx(off(y1 + i, "y"));
    row_mac(s, rot, i, n, "x1", false);
    reduce_round(s, rot, i, n);
  }
  s.note("subtract p once unless that borrows");
  subtract_once(s, result_regs(n), {"%[lo]", "%[hi]", "%%rax", "%%rdx", reg(rot.at(n, n)), "%[x0]"});
  std::string o;
  o += "__attribute__((always_inline)) inline Limbs<6> " + fn +
       "(const Limbs<6>& x0, const Limbs<6>& x1, const Limbs<6>& y0,\n" +
       std::string(fn.size() + 50, ' ') + "const Limbs<6>& y1) {\n";
  o += decl_words(n + 1, "lo, hi");
  o += "  const u64* x0p = x0.data();\n";
  o += "  asm(\n" + s.text();
  o += "      : " + out_words(n + 1, "=&r") + "[lo] \"=&r\"(lo), [hi] \"=&r\"(hi), [x0] \"+&r\"(x0p)\n";
  o += "      : [x1] \"r\"(x1.data()), [y] \"r\"(y0.data()), [m] \"m\"(FpParams::modulus), [inv] \"m\"(FpMont::inv),\n";
  o += "        \"m\"(x0), \"m\"(x1), \"m\"(y0), \"m\"(y1)\n";
  o += "      : \"rax\", \"rdx\", \"cc\");\n";
  o += "  (void)" + rot.at(n, n) + ";\n";
  o += "  return Limbs<6>" + limbs_of(result_vals(n)) + ";\n}\n";
  return o;
}

// ---- The n Montgomery rounds over the low half (n words loaded from lowp), then the upper
// half added from upper_word(j), then one conditional subtraction. Shared by the reductions
// of a product and by the fused squaring. Leaves the result in rot.at(n, j).
void reduce_low_add_upper(Asm& s, std::size_t n, const std::function<std::string(std::size_t)>& upper_word) {
  const Rot rot{n};
  for (std::size_t r = 0; r < n; ++r) {
    s.note("reduction of word " + std::to_string(r));
    reduce_round(s, rot, r, n);
  }
  s.note("plus the upper half: below 2p");
  for (std::size_t j = 0; j < n; ++j) {
    s.op(std::string(j == 0 ? "addq " : "adcq ") + upper_word(j) + ", " + reg(rot.at(n, j)));
  }
}


// Montgomery reduction of a 2n-word value whose upper half comes from `up`.
std::string redc(const std::string& fn, std::size_t n, bool split) {
  Asm s;
  const Rot rot{n};
  for (std::size_t j = 0; j < n; ++j) s.op("movq " + off(j, "in") + ", " + reg(t(j)));
  s.op("xorl %k[" + t(n) + "], %k[" + t(n) + "]");
  reduce_low_add_upper(s, n, [&](std::size_t j) { return split ? off(j, "up") : off(n + j, "in"); });
  subtract_once(s, result_regs(n), {"%[lo]", "%[hi]", "%%rax", "%%rdx", reg(rot.at(n, n)), "%[in]"});
  std::string o;
  if (split) {
    o += "__attribute__((always_inline)) inline Limbs<6> " + fn + "(const Wide& in, const Limbs<6>& upper) {\n";
  } else {
    o += "__attribute__((always_inline)) inline Limbs<6> " + fn + "(const Wide& in) {\n";
  }
  o += decl_words(n + 1, "lo, hi");
  o += "  const u64* ip = in.data();\n";
  o += "  asm(\n" + s.text();
  o += "      : " + out_words(n + 1, "=&r") + "[lo] \"=&r\"(lo), [hi] \"=&r\"(hi), [in] \"+&r\"(ip)\n";
  o += std::string("      : ") + (split ? "[up] \"r\"(upper.data()), " : "") +
       "[m] \"m\"(FpParams::modulus), [inv] \"m\"(FpMont::inv), \"m\"(in)" + (split ? ", \"m\"(upper)" : "") + "\n";
  o += "      : \"rax\", \"rdx\", \"cc\");\n";
  o += "  (void)" + rot.at(n, n) + ";\n";
  o += "  return Limbs<6>" + limbs_of(result_vals(n)) + ";\n}\n";
  return o;
}

// ---- Cross products a_i a_j (i < j) row by row into words 1 .. 2n-2 of names w(k).
void cross_products(Asm& s, std::size_t n, const std::function<std::string(std::size_t)>& w,
                    const std::function<void(std::size_t)>& before_row) {
  for (std::size_t i = 0; i + 1 < n; ++i) {
    before_row(i);
    s.load_rdx(off(i, "ap"));
    if (i == 0) {
      s.op("mulxq " + off(1, "ap") + ", " + w(1) + ", " + w(2));
      for (std::size_t j = 2; j < n; ++j) {
        s.op("mulxq " + off(j, "ap") + ", %[lo], " + w(j + 1));
        s.op("adcxq %[lo], " + w(j));
      }
      s.op("adcxq " + g_zero.zero + ", " + w(n));
      continue;
    }
    // The top word of the row is fresh: it takes the last high word directly.
    for (std::size_t j = i + 1; j < n; ++j) {
      if (j + 1 < n) {
        s.op("mulxq " + off(j, "ap") + ", %[lo], %[hi]");
        s.op("adoxq %[lo], " + w(i + j));
        s.op("adcxq %[hi], " + w(i + j + 1));
      } else {
        s.op("mulxq " + off(j, "ap") + ", %[lo], " + w(i + j + 1));
        s.op("adoxq %[lo], " + w(i + j));
        s.op("adcxq " + g_zero.zero + ", " + w(i + j + 1));
        s.op("adoxq " + g_zero.zero + ", " + w(i + j + 1));
      }
    }
  }
}

// ---- a^2 for six words: the 15 cross products once, doubled, plus the six squares (21
// products instead of 36). Words 0..5 end in t0..t5, words 6..11 in upper(0..5), a memory
// operand. Words 1..10 of the cross products take ten registers, so the zero comes from memory;
// word 7 borrows t0, which the doubling sets only after words 7..10 are parked in upper.
void square_words(Asm& s, const std::function<std::string(std::size_t)>& upper) {
  const std::size_t n = 6;
  auto w = [&](std::size_t k) -> std::string {
    if (k <= 6) return reg(t(k));
    if (k == 7) return reg(t(0));
    return reg("u" + std::to_string(k));
  };
  s.note("cross products a_i a_j, i < j");
  cross_products(s, n, w, [](std::size_t) {});
  for (std::size_t k = 7; k <= 10; ++k) s.op("movq " + w(k) + ", " + upper(k - 6));
  s.note("doubled cross products plus the squares a_i^2 at word 2i: two carry chains");
  for (std::size_t i = 0; i < n; ++i) {
    if (i == 0) {
      s.load_rdx(off(i, "ap"));
      s.op("mulxq %%rdx, %[t0], %[hi]");
      s.op("adcxq %[t1], %[t1]");
      s.op("adoxq %[hi], %[t1]");
      continue;
    }
    s.op("movq " + off(i, "ap") + ", %%rdx");
    s.op("mulxq %%rdx, %[lo], %[hi]");
    for (int half = 0; half < 2; ++half) {
      const std::size_t k = 2 * i + static_cast<std::size_t>(half);
      const std::string part = half == 0 ? "%[lo]" : "%[hi]";
      if (k <= 6) {
        s.op("adcxq " + reg(t(k)) + ", " + reg(t(k)));
        s.op("adoxq " + part + ", " + reg(t(k)));
        if (k == 6) s.op("movq %[t6], " + upper(0));
      } else if (k <= 10) {
        s.op("movq " + upper(k - 6) + ", %[t6]");
        s.op("adcxq %[t6], %[t6]");
        s.op("adoxq " + part + ", %[t6]");
        s.op("movq %[t6], " + upper(k - 6));
      } else {
        s.op("adcxq %[z], %[hi]");
        s.op("adoxq %[z], %[hi]");
        s.op("movq %[hi], " + upper(k - 6));
      }
    }
  }
}

const char* kSquareOperands =
    "[lo] \"=&r\"(lo), [hi] \"=&r\"(hi),\n        [u8] \"=&r\"(u8), [u9] \"=&r\"(u9), [u10] \"=&r\"(u10), ";

// ---- Fused Montgomery squaring: the square's low half stays in registers for the six
// reduction rounds (36 products); the upper half waits in a scratch array.
std::string fp_sqr(const std::string& fn, bool final_subtraction) {
  const std::size_t n = 6;
  const ZeroMode saved = g_zero;
  g_zero = ZeroMode{"%[z]", true};
  Asm s;
  square_words(s, [](std::size_t j) { return wordop("s", j); });
  s.op("xorl %k[t6], %k[t6]");
  reduce_low_add_upper(s, n, [&](std::size_t j) { return wordop("s", j); });
  const Rot rot{n};
  if (final_subtraction) {
    subtract_once(s, result_regs(n), {"%[lo]", "%[hi]", "%[u8]", "%[u9]", "%[u10]", reg(rot.at(n, n))});
  }
  g_zero = saved;
  std::string o;
  o += "__attribute__((always_inline)) inline Limbs<6> " + fn + "(const Limbs<6>& a) {\n";
  o += decl_words(n + 1, "lo, hi, u8, u9, u10");
  o += "  Limbs<6> scratch;\n";
  o += "  asm(\n" + s.text();
  o += "      : " + out_words(n + 1, "=&r") + kSquareOperands + "\n        " + wordop_decls("s", "scratch", 6, "=m") + "\n";
  o += "      : [ap] \"r\"(a.data()), [m] \"m\"(FpParams::modulus), [inv] \"m\"(FpMont::inv), [z] \"m\"(kAsmZero),\n";
  o += "        \"m\"(a)\n";
  o += "      : \"rdx\", \"cc\");\n";
  o += "  (void)" + rot.at(n, n) + ";\n";
  o += "  (void)u8, (void)u9, (void)u10;\n";
  o += "  return Limbs<6>" + limbs_of(result_vals(n)) + ";\n}\n";
  return o;
}

// ---- a * b as 2n words to memory: the first row into fresh words, then a row per word of b,
// the finished low word stored after each row.
std::string mul_wide() {
  const std::size_t n = 6;
  Asm s;
  const Rot rot{n};
  for (std::size_t i = 0; i < n; ++i) {
    s.load_rdx(off(i, "bp"));
    if (i == 0) {
      row_first(s, rot, n, "ap");
    } else {
      row_mac(s, rot, i, n, "ap", false);
    }
    s.op("movq " + reg(rot.at(i, 0)) + ", " + off(i, "op"));
    // The stored word's register becomes the next row's fresh top word.
    if (i + 1 < n) s.op("movq $0, " + reg(rot.at(i, 0)));
  }
  for (std::size_t j = 1; j <= n; ++j) s.op("movq " + reg(rot.at(n - 1, j)) + ", " + off(n - 1 + j, "op"));
  std::string o;
  o += "__attribute__((always_inline)) inline void fp_mul_wide_adx(Wide& out, const Limbs<6>& a,\n";
  o += "                                                           const Limbs<6>& b) {\n";
  o += decl_words(n + 1, "lo, hi");
  o += "  asm(\n" + s.text();
  o += "      : " + out_words(n + 1, "=&r") + "[lo] \"=&r\"(lo), [hi] \"=&r\"(hi), [out] \"=m\"(out)\n";
  o += "      : [op] \"r\"(out.data()), [ap] \"r\"(a.data()), [bp] \"r\"(b.data()), \"m\"(a), \"m\"(b)\n";
  o += "      : \"rax\", \"rdx\", \"cc\");\n}\n";
  return o;
}

// ---- a^2 as 2n words to memory (for the sums of products that are reduced once).
std::string sqr_wide() {
  const ZeroMode saved = g_zero;
  g_zero = ZeroMode{"%[z]", true};
  Asm s;
  square_words(s, [](std::size_t j) { return wordop("o", 6 + j); });
  for (std::size_t j = 0; j < 6; ++j) s.op("movq " + reg(t(j)) + ", " + wordop("o", j));
  g_zero = saved;
  std::string o;
  o += "__attribute__((always_inline)) inline void fp_sqr_wide_adx(Wide& out, const Limbs<6>& a) {\n";
  o += decl_words(7, "lo, hi, u8, u9, u10");
  o += "  asm(\n" + s.text();
  o += "      : " + out_words(7, "=&r") + kSquareOperands + "\n        " + wordop_decls("o", "out", 12, "=m") + "\n";
  o += "      : [ap] \"r\"(a.data()), [z] \"m\"(kAsmZero), \"m\"(a)\n";
  o += "      : \"rdx\", \"cc\");\n";
  o += "  (void)u8, (void)u9, (void)u10;\n";
  o += "}\n";
  return o;
}

// ---- a + b and a - b mod m for six words.
std::string add_sub(bool add) {
  const std::size_t n = 6;
  Asm s;
  std::vector<std::string> r;
  for (std::size_t j = 0; j < n; ++j) r.push_back("%[r" + std::to_string(j) + "]");
  for (std::size_t j = 0; j < n; ++j) s.op("movq " + off(j, "ap") + ", " + r[j]);
  const std::string first = add ? "addq " : "subq ", next = add ? "adcq " : "sbbq ";
  for (std::size_t j = 0; j < n; ++j) s.op((j == 0 ? first : next) + off(j, "bp") + ", " + r[j]);
  std::string o;
  if (add) {
    subtract_once(s, r, {"%[s0]", "%[s1]", "%[s2]", "%[s3]", "%[ap]", "%[bp]"});
    o += "__attribute__((always_inline)) inline Limbs<6> fp_add_x86(const Limbs<6>& a, const Limbs<6>& b) {\n";
    o += "  u64 r0, r1, r2, r3, r4, r5, s0, s1, s2, s3;\n";
  } else {
    // The masked words of m are formed before the adding chain, since `and` clears the carry.
    const std::vector<std::string> mk{"%[s0]", "%[s1]", "%[s2]", "%[ap]", "%[bp]", "%[s3]"};
    s.op("sbbq %[s3], %[s3]");
    for (std::size_t j = 0; j + 1 < n; ++j) {
      s.op("movq " + word(j, "m") + ", " + mk[j]);
      s.op("andq %[s3], " + mk[j]);
    }
    s.op("andq " + word(n - 1, "m") + ", %[s3]");
    for (std::size_t j = 0; j < n; ++j) s.op((j == 0 ? "addq " : "adcq ") + mk[j] + ", " + r[j]);
    o += "__attribute__((always_inline)) inline Limbs<6> fp_sub_x86(const Limbs<6>& a, const Limbs<6>& b) {\n";
    o += "  u64 r0, r1, r2, r3, r4, r5, s0, s1, s2, s3;\n";
  }
  o += "  const u64* ap = a.data();\n  const u64* bp = b.data();\n";
  o += "  asm(\n" + s.text();
  o += "      : [r0] \"=&r\"(r0), [r1] \"=&r\"(r1), [r2] \"=&r\"(r2), [r3] \"=&r\"(r3), [r4] \"=&r\"(r4),\n";
  o += "        [r5] \"=&r\"(r5), [s0] \"=&r\"(s0), [s1] \"=&r\"(s1), [s2] \"=&r\"(s2), [s3] \"=&r\"(s3),\n";
  o += "        [ap] \"+&r\"(ap), [bp] \"+&r\"(bp)\n";
  o += "      : [m] \"m\"(FpParams::modulus), \"m\"(a), \"m\"(b)\n";
  o += "      : \"cc\");\n";
  o += "  return Limbs<6>{r0, r1, r2, r3, r4, r5};\n}\n";
  return o;
}

// ---- Plain 12-word sums and differences straight to memory, one register.
std::string wide_addsub(bool add) {
  Asm s;
  for (std::size_t j = 0; j < 12; ++j) {
    s.op("movq " + off(j, "ap") + ", %[t]");
    s.op(std::string(j == 0 ? (add ? "addq " : "subq ") : (add ? "adcq " : "sbbq ")) + off(j, "bp") + ", %[t]");
    s.op("movq %[t], " + off(j, "op"));
  }
  std::string o;
  o += std::string("__attribute__((always_inline)) inline void ") + (add ? "wide_add_x86" : "wide_sub_x86") +
       "(Wide& out, const Wide& a, const Wide& b) {\n";
  o += "  u64 t;\n  asm(\n" + s.text();
  o += "      : [t] \"=&r\"(t), \"=m\"(out)\n";
  o += "      : [op] \"r\"(out.data()), [ap] \"r\"(a.data()), [bp] \"r\"(b.data()), \"m\"(a), \"m\"(b)\n";
  o += "      : \"cc\");\n}\n";
  return o;
}

std::string wide_upper_signed() {
  Asm s;
  s.op("movq 88(%[wp]), %[mask]");
  s.op("sarq $63, %[mask]");
  for (std::size_t j = 0; j < 6; ++j) {
    s.op("movq " + word(j, "m") + ", %[t]");
    s.op("andq %[mask], %[t]");
    s.op("movq %[t], " + off(j, "up"));
  }
  for (std::size_t j = 0; j < 6; ++j) {
    s.op("movq " + off(6 + j, "wp") + ", %[t]");
    s.op(std::string(j == 0 ? "addq " : "adcq ") + off(j, "up") + ", %[t]");
    s.op("movq %[t], " + off(j, "up"));
  }
  std::string o;
  o += "__attribute__((always_inline)) inline void wide_upper_signed_x86(Limbs<6>& upper, const Wide& w) {\n";
  o += "  u64 t, mask;\n  asm(\n" + s.text();
  o += "      : [t] \"=&r\"(t), [mask] \"=&r\"(mask), \"=m\"(upper)\n";
  o += "      : [up] \"r\"(upper.data()), [wp] \"r\"(w.data()), [m] \"m\"(FpParams::modulus), \"m\"(w)\n";
  o += "      : \"cc\");\n}\n";
  return o;
}

const char* kBanner =
    "// Generated by src/bls12_381/gen/field_asm_gen.cpp; do not edit. After a change there, run\n"
    "//   build/tests/curve/field_asm_gen src/bls12_381\n"
    "// (the test curve_asm_generated fails while this file and the generator disagree).\n";

std::string fp_file() {
  std::string o = kBanner;
  o += R"(//
// Field arithmetic of Fp with the BMI2/ADX instructions (mulx, adcx, adox): two independent
// carry chains let the products of one row and its reduction overlap. Montgomery products by
// operand scanning (CIOS, Koc, Acar, Kaliski, "Analyzing and comparing Montgomery
// multiplication algorithms", IEEE Micro 1996), fully unrolled: each round adds a * b[i] into
// seven accumulators, then q * p with q = t0 * (-p^-1) mod 2^64, which clears the low word; the
// accumulator names rotate by one per round instead of moving words. The inputs are below
// p < 2^381, so every intermediate fits seven words and the result is below 2p.
#pragma once

// Included by fp.hpp after FpParams and FpMont.
#include "detail/mont.hpp"

namespace uc::bls12_381::detail {

// Precondition (for every *_adx function): the CPU has BMI2 and ADX, which fp.hpp detects
// once into fp_use_adx.

// A zero in memory for the kernels that need every register.
inline constexpr u64 kAsmZero = 0;
)";
  o += mont_mul("fp_mul_adx", 6, "FpParams", "FpMont");
  o += R"(
// a^2 with the squaring's symmetry (21 products instead of 36) and the reduction fused, the
// low half never leaving the registers.
)";
  o += fp_sqr("fp_sqr_adx", true);
  o += R"(
// The same product and square without the final subtraction, for fixed chains of them: with
// inputs below 2p (4p < 2^384) every running value still fits seven words and the result
// (a b + q p) / 2^384 < p (4p / 2^384 + 1) stays below 2p, so a chain runs on values below 2p
// and is reduced once at its end; each step's sub/cmov tail was on its critical path.
)";
  o += mont_mul("fp_mul_lazy_adx", 6, "FpParams", "FpMont", false, false);
  o += "\n";
  o += fp_sqr("fp_sqr_lazy_adx", false);
  o += R"(
// Sums of two products with one reduction, for Fp2: x0 y[0..5] + x1 y[6..11], and the same
// with the halves of y exchanged.
)";
  o += fp_mul_sum2("fp_mul_sum2_adx", false);
  o += "\n";
  o += fp_mul_sum2("fp_mul_sum2_swapped_adx", true);
  o += R"(
// a + b mod p for a, b < p (plain x86-64): the sum, then the sum minus p kept unless it
// borrows. Written out so the six-word carry chain stays in the flags.
)";
  o += add_sub(true);
  o += R"(
// a - b mod p for a, b < p: the difference, plus p masked by the borrow.
)";
  o += add_sub(false);
  o += R"(
// Products without reduction, for sums of products reduced once (lazy reduction).
using Wide = Limbs<12>;

// out = a * b as a 768-bit integer; any a, b below 2^384.
)";
  o += mul_wide();
  o += R"(
// Montgomery reduction t * 2^-384 mod p of t < p 2^384: the reduction rounds clear the low
// half, (t_low + q p) / 2^384 <= p, and adding the high half (< p) gives a value below 2p,
// from which p is subtracted once if that does not borrow.
)";
  o += redc("fp_redc_adx", 6, false);
  o += R"(
// The same reduction with the upper half taken from upper instead of in[6..11] (the caller
// has corrected it); in[0..5] is the lower half.
)";
  o += redc("fp_redc_split_adx", 6, true);
  o += R"(
// out = a^2 as a 768-bit integer: the 15 cross products once, doubled, plus the 6 squares
// (21 multiplications instead of 36).
)";
  o += sqr_wide();
  o += R"(
// Plain 768-bit sums and differences (modulo 2^768) written straight to memory, one word at
// a time with one register; out may be a or b (each word is read before it is written).
)";
  o += wide_addsub(true);
  o += "\n";
  o += wide_addsub(false);
  o += R"(
// upper = the upper half of w, plus p when w is negative (two's complement): the masked words
// of p are stored first, since `and` clears the carry flag.
)";
  o += wide_upper_signed();
  o += "\n}  // namespace uc::bls12_381::detail\n";
  return o;
}

std::string fr_file() {
  std::string o = kBanner;
  o += R"(//
// Montgomery multiplication in Fr with the BMI2/ADX instructions, the four-word instance of the
// product in fp_adx.hpp: operand scanning (CIOS) fully unrolled, the carry of the products in
// CF and that of the reduction in OF, accumulator names rotating by one per round. r < 2^255
// keeps each round below 2^320 (five words) and the result below 2r.
#pragma once

// Included by fr_product.hpp after FrParams.
#include "uc/bls12_381/detail/words.hpp"

namespace uc::bls12_381::detail {

// Precondition: the CPU has BMI2 and ADX; a, b < r.
)";
  o += "static_assert(FrParams::modulus[0] == 0xffffffff00000001 && FrParams::inv == 0xfffffffeffffffff);\n";
  o += mont_mul("fr_mul_adx", 4, "FrParams", "FrParams", true);
  o += "\n}  // namespace uc::bls12_381::detail\n";
  return o;
}

bool same_as_file(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str() == text;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::cerr << "usage: field_asm_gen [--check] DIR\n";
    return 2;
  }
  const std::string dir = argv[argc - 1];
  const std::pair<std::string, std::string> files[] = {
      {dir + "/detail/fp_adx.hpp", fp_file()},
      {dir + "/include/uc/bls12_381/detail/fr_adx.hpp", fr_file()}};
  int status = 0;
  for (const auto& [path, text] : files) {
    if (check) {
      if (!same_as_file(path, text)) {
        std::cerr << path << " differs from the generator's output; run field_asm_gen " << dir << "\n";
        status = 1;
      }
      continue;
    }
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
      std::cerr << "cannot write " << path << "\n";
      status = 1;
    }
  }
  return status;
}
