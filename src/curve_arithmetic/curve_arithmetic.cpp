// The BLS12-381 instance of the curve interface: encodings, scalars from bytes and from the
// random source, and multi-exponentiation.
#include "uc/curve_arithmetic/curve_arithmetic.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

#include "uc/crypto_common/hashes.hpp"
#include "uc/thread_pool/thread_pool.hpp"

namespace uc::curve_arithmetic {

using crypto_common::Buffer, crypto_common::Error, crypto_common::ErrorKind, crypto_common::Secret,
    crypto_common::SecretVector, crypto_common::Source, crypto_common::invariant,
    crypto_common::random_bytes, crypto_common::wipe;

std::string decode_error_text(bls12_381::DecodeError e) {
  switch (e) {
    case bls12_381::DecodeError::not_compressed:
      return "Invalid point encoding: the compression flag is not set.";
    case bls12_381::DecodeError::bad_identity:
      return "Invalid point encoding: the identity flag is set but the encoding is not the "
             "identity.";
    case bls12_381::DecodeError::not_in_field:
      return "Invalid encoding: a value is not below its modulus.";
    case bls12_381::DecodeError::not_on_curve:
      return "Invalid point encoding: the point is not on the curve.";
    case bls12_381::DecodeError::not_in_subgroup:
      return "Invalid point encoding: the point is not in the prime-order subgroup.";
  }
  return "Invalid encoding.";
}

void SystemRng::fill(std::span<std::uint8_t> out) {
  if (out.size() >= block_bytes) return random_bytes(out);
  while (!out.empty()) {
    if (used_ == block_.size()) {
      if (block_.size() == 0) block_ = SecretVector<std::uint8_t>(block_bytes);
      random_bytes(block_.span());
      used_ = 0;
    }
    const std::size_t n = std::min(out.size(), block_.size() - used_);
    std::uint8_t* from = block_.span().data() + used_;
    std::memcpy(out.data(), from, n);
    wipe(from, n);
    used_ += n;
    out = out.subspan(n);
  }
}

Scalar scalar_from_bytes_helper(std::span<const std::uint8_t> bytes) {
  Secret<std::array<std::uint8_t, 32>> holder;
  auto& be = holder.expose_mutable();
  const std::size_t n = std::min<std::size_t>(bytes.size(), 32);
  // Little-endian input: byte i is the coefficient of 256^i.
  for (std::size_t i = 0; i < n; ++i) be[31 - i] = bytes[i];
  be[0] &= 0x3f;
  auto s = Scalar::from_bytes_be(be);
  invariant(s.has_value(), "The scalar with top two bits erased should be valid.");
  return *s;
}

void generate_scalar_in_place(Rng& rng, Scalar& out) {
  // Rejection sampling over 255-bit integers: r > 2^254, so each draw is accepted with
  // probability above 1/2 and the accepted values are uniform in [0, r).
  Secret<std::array<std::uint8_t, 32>> b;
  for (;;) {
    auto& draw = b.expose_mutable();
    rng.fill(draw);
    draw[0] &= 0x7f;
    auto s = Scalar::from_bytes_be(draw);
    if (s) {
      out = *s;
      wipe(&*s, sizeof(Scalar));
      return;
    }
  }
}

void generate_non_zero_scalar_in_place(Rng& rng, Scalar& out) {
  for (;;) {
    generate_scalar_in_place(rng, out);
    const bool zero = out.is_zero();
    bls12_381::ct_declassify(&zero, sizeof zero);
    if (!zero) return;
  }
}

Scalar generate_scalar(Rng& rng) {
  Scalar s;
  generate_scalar_in_place(rng, s);
  return s;
}

Scalar generate_non_zero_scalar(Rng& rng) {
  Scalar s;
  generate_non_zero_scalar_in_place(rng, s);
  return s;
}

Secret<Scalar> secret_scalar(Rng& rng) {
  return Secret<Scalar>::created([&](Scalar& s) { generate_scalar_in_place(rng, s); });
}

Secret<Scalar> secret_non_zero_scalar(Rng& rng) {
  return Secret<Scalar>::created([&](Scalar& s) { generate_non_zero_scalar_in_place(rng, s); });
}

namespace {
void check_window(std::size_t window) {
  invariant(window >= 1, "assertion failed: window_size >= 1");
  invariant(window < 62, "assertion failed: window_size < 62");
}

// When a sum is cut into pieces for the pool, and how short a piece may be. The variable-time
// bucket method gains from long sums, so its pieces stay long; the constant-time sums cost about
// the same per term at any length, so short pieces lose little and keep every thread busy
// through the short rounds of an inner-product argument.
struct SplitRule {
  std::size_t min_terms;
  std::size_t piece_terms;
};
constexpr SplitRule vartime_split{parallel_multiexp_terms, 48};
constexpr SplitRule ct_split{64, 16};
// The constant-time G2 sum is one full multiplication per term (G2 sums here have a few dozen
// terms at most), far more work per term than waking a thread costs: cut from two terms on.
constexpr SplitRule g2_ct_split{2, 1};
// Sums over prepared tables (and the preparing): a piece makes no table of its own, so only
// its doublings repeat, and even a short sum (the 17 terms of a credential's S) ends sooner
// in a few pieces on idle threads than in one.
constexpr SplitRule table_split{8, 4};
// Several sums made together (the L and R of an inner-product round) where each has threads to
// spare: a short variable-time sum (Straus, below the bucket method's range) is cut into
// pieces of this many terms at least. Each piece repeats the doublings, but a few pieces on
// idle threads end far sooner than one long piece, as in the short rounds of a range proof.
constexpr std::size_t short_vartime_piece_terms = 4;

// `sum` (one of the library's multi-scalar sums) over the first n terms, cut into pieces on the
// pool when the sum is large. The cut depends on the sizes only, never on the scalars, and the
// form of `sum` (constant or variable time) is the one the caller chose.
template <class C, class Sum>
C split_sum(std::span<const C> points, std::span<const Scalar> scalars, SplitRule rule, Sum&& sum) {
  const std::size_t n = std::min(points.size(), scalars.size());
  points = points.first(n);
  scalars = scalars.first(n);
  const std::size_t pieces = n < rule.min_terms ? 1 : thread_pool::pieces_for(n, rule.piece_terms);
  if (pieces < 2) return sum(points, scalars);
  std::vector<C> partial(pieces);
  thread_pool::for_each_range(n, pieces, [&](std::size_t p, std::size_t begin, std::size_t end) {
    partial[p] = sum(points.subspan(begin, end - begin), scalars.subspan(begin, end - begin));
  });
  // The pieces of a secret sum are secret points: the complete addition.
  C total = partial[0];
  for (std::size_t p = 1; p < pieces; ++p) total = total.add_ct(partial[p]);
  return total;
}

template <class C>
C library_msm(std::span<const C> points, std::span<const Scalar> scalars) {
  return bls12_381::msm(points, scalars);
}

template <class C>
C library_msm_vartime(std::span<const C> points, std::span<const Scalar> scalars) {
  return bls12_381::msm_vartime(points, scalars);
}
}  // namespace

namespace {
// Short constant-time sums over the same public points come back many times in one command
// (a commitment key, an encryption key, in dozens of commitments and encryptions). A point
// seen often enough gets a fixed-base table, which costs about as much as a few sums and
// saves about half of every later one; a sum whose points all have one is taken over them.
// Only public points come here (the sums' points are public); equal bytes are equal points.
class FixedBaseCache {
 public:
  static constexpr std::size_t max_terms = 4;

  // The tables of all the points, or an empty list while one of them has none yet.
  std::vector<bls12_381::FixedBaseTable> tables(std::span<const G1> points) {
    std::vector<bls12_381::FixedBaseTable> out;
    std::vector<G1> to_build;
    {
      const std::lock_guard lock(mutex_);
      for (const G1& p : points) {
        Entry* e = find(p);
        if (e == nullptr && entries_.size() < max_entries) e = &entries_.emplace_back(Entry{p, 0, {}});
        if (e == nullptr) continue;
        if (e->table.size() != 0) {
          out.push_back(e->table);
        } else if (++e->seen == build_at) {
          to_build.push_back(p);
        }
      }
    }
    for (const G1& p : to_build) {
      bls12_381::FixedBaseTable table(std::span<const G1>(&p, 1));
      const std::lock_guard lock(mutex_);
      if (Entry* e = find(p)) e->table = std::move(table);
    }
    if (out.size() != points.size()) out.clear();
    return out;
  }

 private:
  // Seen this many times, a point gets its table; at most max_entries points are followed.
  static constexpr unsigned build_at = 3;
  static constexpr std::size_t max_entries = 16;
  struct Entry {
    G1 point;
    unsigned seen = 0;
    bls12_381::FixedBaseTable table;
  };
  Entry* find(const G1& p) {
    for (Entry& e : entries_)
      if (std::memcmp(&e.point, &p, sizeof p) == 0) return &e;
    return nullptr;
  }
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

FixedBaseCache& fixed_base_cache() {
  static FixedBaseCache cache;
  return cache;
}
}  // namespace

G1 multiexp_worker(std::span<const G1> points, std::span<const Scalar> scalars,
                   std::size_t window) {
  invariant(points.size() == scalars.size(),
            "assertion failed: the lists of points and scalars have the same length");
  check_window(window);
  if (points.size() >= 2 && points.size() <= FixedBaseCache::max_terms) {
    const auto tables = fixed_base_cache().tables(points);
    if (!tables.empty()) return bls12_381::FixedBaseTable::msm(tables, scalars);
  }
  return split_sum(points, scalars, ct_split, library_msm<G1>);
}

MultiexpTable<G1> multiexp_table(std::span<const G1> points, std::size_t window) {
  check_window(window);
  // A command sums over the same bases several times (the generators of one range proof per
  // revoker): the last table is kept and given again for the same points. Points and tables
  // are public; equal bytes are equal points (a miss only costs a new table).
  // The lock is not held while the table is made on the pool.
  static std::mutex mutex;
  static std::optional<MultiexpTable<G1>> last;
  static std::vector<G1> last_points;
  {
    const std::lock_guard lock(mutex);
    if (last && last_points.size() == points.size() &&
        std::memcmp(last_points.data(), points.data(), points.size_bytes()) == 0) {
      MultiexpTable<G1> out = *last;
      out.window = window;
      return out;
    }
  }
  // The bases in affine form (one shared inversion): every sum over the table then skips the
  // conversion that each multi-exponentiation would otherwise make.
  std::vector<G1> bases(points.begin(), points.end());
  bls12_381::batch_normalize(bases);
  bls12_381::MsmTable prepared(bases);
  const std::size_t n = bases.size();
  thread_pool::for_each_range(n, thread_pool::pieces_for(n, table_split.piece_terms),
                              [&](std::size_t, std::size_t begin, std::size_t end) {
                                prepared.prepare(begin, end);
                              });
  MultiexpTable<G1> out{std::move(bases), window, std::move(prepared)};
  const std::lock_guard lock(mutex);
  last_points.assign(points.begin(), points.end());
  last = out;
  return out;
}

G1 multiexp_worker_given_table(std::span<const Scalar> scalars, const MultiexpTable<G1>& table,
                               std::size_t window) {
  check_window(window);
  // Pairs up scalars and bases up to the shorter of the two lists; each piece sums over the
  // prepared entries of its own bases.
  const std::span<const G1> points(table.points);
  if (table.prepared.size() < points.size())
    return split_sum(points, scalars, ct_split, library_msm<G1>);
  return split_sum(points, scalars, table_split,
                   [&](std::span<const G1> piece, std::span<const Scalar> ks) {
                     return table.prepared.msm(static_cast<std::size_t>(piece.data() - points.data()), ks);
                   });
}

void multiexp_several(std::span<const MultiexpTerms> sums, std::span<G1> results) {
  invariant(sums.size() == results.size(), "assertion failed: one result per sum");
  const std::size_t count = sums.size();
  if (count == 0) return;
  // Each sum gets an equal share of the threads (at least one), then pieces of at least its
  // form's piece length within its share.
  const std::size_t threads = thread_pool::parallel_available() ? thread_pool::thread_count() : 1;
  const std::size_t share = std::max<std::size_t>(1, threads / count);
  // A piece is a run of terms [begin, end), or, for a long variable-time sum, part `part` of
  // `parts` of its windows over all its terms (see msm_vartime_part): the bucket method loses
  // much of its advantage on shorter runs of terms, not on fewer windows.
  struct Piece {
    std::size_t sum, begin, end, part = 0, parts = 0;
  };
  std::vector<Piece> pieces;
  std::vector<std::size_t> first_piece(count + 1);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t n = std::min(sums[k].points.size(), sums[k].scalars.size());
    const bool vartime = sums[k].sum == library_msm_vartime<G1> ||
                         sums[k].sum == static_cast<MultiexpSum>(&bls12_381::msm_vartime);
    const SplitRule rule = vartime ? vartime_split : ct_split;
    first_piece[k] = pieces.size();
    if (vartime && n >= rule.min_terms && share > 1) {
      // One part per thread of the share. Each part recodes all the digits and sums its
      // few windows' buckets by running sums, about twice the work per bucket of the shared
      // inversions over many windows; and a sum's 19 windows do not cut evenly into eight
      // parts, so with two parts per thread the threads that drew two long ones ended last
      // (measured: a ten-revoker request at eight threads 5-10 % sooner with one part per
      // thread, with other processes running as well).
      const std::size_t parts = share;
      for (std::size_t i = 0; i < parts; ++i) pieces.push_back({k, 0, n, i, parts});
      continue;
    }
    std::size_t p = n < rule.min_terms ? 1 : std::clamp<std::size_t>(n / rule.piece_terms, 1, share);
    if (vartime && n < rule.min_terms && share > 1)
      p = std::clamp<std::size_t>(n / short_vartime_piece_terms, 1, share);
    for (std::size_t i = 0; i < p; ++i) pieces.push_back({k, n * i / p, n * (i + 1) / p});
  }
  first_piece[count] = pieces.size();
  std::vector<G1> partial(pieces.size());
  thread_pool::for_each_index(pieces.size(), [&](std::size_t i) {
    const Piece& piece = pieces[i];
    const std::size_t len = piece.end - piece.begin;
    const MultiexpTerms& terms = sums[piece.sum];
    if (piece.parts != 0) {
      partial[i] = bls12_381::msm_vartime_part(terms.points.first(piece.end),
                                               terms.scalars.first(piece.end), piece.part, piece.parts);
      return;
    }
    const MultiexpSum sum = terms.sum != nullptr ? terms.sum : library_msm<G1>;
    partial[i] = sum(terms.points.subspan(piece.begin, len), terms.scalars.subspan(piece.begin, len));
  });
  for (std::size_t k = 0; k < count; ++k) {
    G1 total = partial[first_piece[k]];
    for (std::size_t i = first_piece[k] + 1; i < first_piece[k + 1]; ++i) total = total.add_ct(partial[i]);
    results[k] = total;
  }
}

G1 multiexp(std::span<const G1> points, std::span<const Scalar> scalars) {
  return multiexp_worker(points, scalars, 4);
}

G2 multiexp(std::span<const G2> points, std::span<const Scalar> scalars) {
  invariant(points.size() == scalars.size(),
            "assertion failed: the lists of points and scalars have the same length");
  return split_sum(points, scalars, g2_ct_split, library_msm<G2>);
}

// ---------------------------------------------------------------------------------------------
// Parallel point decoding.

namespace {

template <class C, std::size_t N>
struct PointQueue {
  std::vector<std::array<std::uint8_t, N>> inputs;
  std::vector<std::optional<std::expected<C, bls12_381::DecodeError>>> results;
  std::size_t replayed = 0;
  C stand_in = C::identity();

  void clear() {
    inputs.clear();
    results.clear();
    replayed = 0;
  }
  C collect(const std::array<std::uint8_t, N>& b) {
    inputs.push_back(b);
    stand_in = stand_in + C::generator();
    return stand_in;
  }
  // The points in short runs, taken by whichever thread is free: a thread that starts late or
  // loses its core to another process holds up the file by one run, not by an eighth of it.
  static constexpr std::size_t run = 4;
  std::size_t prepare_runs() {
    results.resize(inputs.size());
    return (inputs.size() + run - 1) / run;
  }
  void decode_run(std::size_t r) {
    const std::size_t end = std::min(inputs.size(), (r + 1) * run);
    for (std::size_t i = r * run; i < end; ++i) results[i] = C::from_compressed(inputs[i]);
  }
  std::expected<C, bls12_381::DecodeError> replay(const std::array<std::uint8_t, N>& b) {
    // The second run reads the same points in the same order; anything else is decoded here.
    if (replayed < inputs.size() && inputs[replayed] == b) return *results[replayed++];
    return C::from_compressed(b);
  }
};

struct PointBatch {
  enum class Mode { off, collecting, replaying };
  Mode mode = Mode::off;
  PointQueue<G1, bls12_381::g1_compressed_bytes> g1;
  PointQueue<G2, bls12_381::g2_compressed_bytes> g2;
};

thread_local PointBatch point_batch;

}  // namespace

ParallelPointDecoding::ParallelPointDecoding() {
  if (point_batch.mode != PointBatch::Mode::off || !thread_pool::parallel_available()) return;
  active_ = true;
  point_batch.mode = PointBatch::Mode::collecting;
}

ParallelPointDecoding::~ParallelPointDecoding() {
  if (!active_) return;
  point_batch.mode = PointBatch::Mode::off;
  point_batch.g1.clear();
  point_batch.g2.clear();
}

bool ParallelPointDecoding::collecting() const {
  return active_ && point_batch.mode == PointBatch::Mode::collecting;
}

void ParallelPointDecoding::decode_collected() {
  if (!collecting()) return;
  // One job for both groups, the G2 runs (about three times the work of a G1 run) first. The
  // queues are this thread's (point_batch is thread-local): the tasks reach them by reference.
  auto& g1 = point_batch.g1;
  auto& g2 = point_batch.g2;
  const std::size_t g2_runs = g2.prepare_runs();
  const std::size_t g1_runs = g1.prepare_runs();
  thread_pool::for_each_index(g2_runs + g1_runs, [&](std::size_t r) {
    if (r < g2_runs) g2.decode_run(r);
    else g1.decode_run(r - g2_runs);
  });
  point_batch.mode = PointBatch::Mode::replaying;
}

G1 multiexp_vartime(std::span<const G1> points, std::span<const Scalar> scalars) {
  invariant(points.size() == scalars.size(),
            "assertion failed: the lists of points and scalars have the same length");
  return split_sum(points, scalars, vartime_split, library_msm_vartime<G1>);
}

G2 multiexp_vartime(std::span<const G2> points, std::span<const Scalar> scalars) {
  invariant(points.size() == scalars.size(),
            "assertion failed: the lists of points and scalars have the same length");
  return split_sum(points, scalars, vartime_split, library_msm_vartime<G2>);
}

namespace {
template <std::size_t N>
std::expected<std::array<std::uint8_t, N>, Error> read_fixed(Source& in) {
  auto b = in.read(N);
  if (!b) return std::unexpected(std::move(b.error()));
  std::array<std::uint8_t, N> out{};
  std::copy(b->begin(), b->end(), out.begin());
  return out;
}
}  // namespace

void serial_ext(Buffer& out, const Scalar& s) {
  out.write(Secret<std::array<std::uint8_t, 32>>::created([&](auto& b) { b = s.to_bytes_be(); })
                .expose());
}

std::expected<Scalar, Error> deserial_ext(Source& in, std::type_identity<Scalar>) {
  auto b = in.read(32);
  if (!b) return std::unexpected(std::move(b.error()));
  const auto be = Secret<std::array<std::uint8_t, 32>>::created(
      [&](auto& v) { std::copy(b->begin(), b->end(), v.begin()); });
  auto s = Scalar::from_bytes_be(be.expose());
  if (!s)
    return std::unexpected(
        Error{ErrorKind::decoding, "Invalid scalar: the value is not below the group order."});
  return *s;
}

// A point is encoded to be published (hashed into a transcript, written out), and points
// computed from secrets are encoded too: the constant-time form, since Z is not public.
void serial_ext(Buffer& out, const G1& p) { out.write(p.to_compressed_ct()); }

std::expected<G1, Error> deserial_ext(Source& in, std::type_identity<G1>) {
  auto b = read_fixed<bls12_381::g1_compressed_bytes>(in);
  if (!b) return std::unexpected(std::move(b.error()));
  using Mode = PointBatch::Mode;
  if (point_batch.mode == Mode::collecting) return point_batch.g1.collect(*b);
  auto p = point_batch.mode == Mode::replaying ? point_batch.g1.replay(*b)
                                                   : G1::from_compressed(*b);
  if (!p) return std::unexpected(Error{ErrorKind::decoding, decode_error_text(p.error())});
  return *p;
}

void serial_ext(Buffer& out, const G2& p) { out.write(p.to_compressed_ct()); }

std::expected<G2, Error> deserial_ext(Source& in, std::type_identity<G2>) {
  auto b = read_fixed<bls12_381::g2_compressed_bytes>(in);
  if (!b) return std::unexpected(std::move(b.error()));
  using Mode = PointBatch::Mode;
  if (point_batch.mode == Mode::collecting) return point_batch.g2.collect(*b);
  auto p = point_batch.mode == Mode::replaying ? point_batch.g2.replay(*b)
                                                   : G2::from_compressed(*b);
  if (!p) return std::unexpected(Error{ErrorKind::decoding, decode_error_text(p.error())});
  return *p;
}

void serial_ext(Buffer& out, const Gt& t) { out.write(t.to_bytes()); }

}  // namespace uc::curve_arithmetic
