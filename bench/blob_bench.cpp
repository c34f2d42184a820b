// Sealing and opening blobs against OpenSSL's EVP AES-256-GCM run on the same buffers in the same
// process. Prints throughput ratios (ours / raw cipher); the target is at least 0.95.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "backend/blob.h"

namespace {

using orvessa::Bytes;

// AES-256 takes a 32-byte key. Every benchmark and both sides of each ratio use this one key, so
// blobs sealed during setup open in the timed loops.
const Bytes kKey(32, 0x42);
// Twelve bytes is the default GCM IV length, so no IV-length call is needed before init. The raw
// baseline reuses this IV on every call.
const std::uint8_t kNonce[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Each byte is the low 8 bits of i * 131 + 17. Byte 0 is 17, byte 1 is 148, and byte 2 is 279 mod
// 256 = 23.
Bytes pattern(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + 17);
  return bytes;
}

// The baseline: the EVP calls alone on a buffer (in == out), no framing, no nonce draw.
bool raw_gcm(bool encrypt, std::uint8_t* data, std::size_t n, std::uint8_t* tag) {
  // A fresh context on each call means each raw call includes context setup. It is freed at the
  // end on every path, failed or not.
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  bool ok = (encrypt ? EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, kKey.data(), kNonce)
                     : EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, kKey.data(), kNonce)) == 1;
  int written = 0;
  // When decrypting, the expected tag must be set before the final call, because that call does
  // the GCM check. A mismatch makes Final return something other than 1, and the function then
  // returns false.
  if (ok && !encrypt) ok = EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, tag) == 1;
  if (ok) {
    // The int cast limits n to INT_MAX. The sizes registered below are 1 MiB and 64 MiB.
    ok = (encrypt ? EVP_EncryptUpdate(context, data, &written, data, static_cast<int>(n))
                  : EVP_DecryptUpdate(context, data, &written, data, static_cast<int>(n))) == 1;
  }
  // GCM produces no bytes at Final, so nothing is written at data + n.
  if (ok)
    ok = (encrypt ? EVP_EncryptFinal_ex(context, data + n, &written)
                  : EVP_DecryptFinal_ex(context, data + n, &written)) == 1;
  // The tag is only available once Final has completed encryption.
  if (ok && encrypt) ok = EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, tag) == 1;
  EVP_CIPHER_CTX_free(context);
  return ok;
}

std::size_t size_of(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }
void count_bytes(benchmark::State& state) {
  // Only the payload n is counted per iteration, not framing or tag, so both sides of each pair
  // report rates over the same bytes. For example, 1000 iterations at 1 MiB count 1048576000
  // bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_RawEncrypt(benchmark::State& state) {
  // The loop encrypts the previous iteration's ciphertext again each time, which costs the same as
  // encrypting plaintext.
  Bytes buffer = pattern(size_of(state) + 16);
  std::uint8_t tag[16];
  for (auto _ : state) {
    if (!raw_gcm(true, buffer.data(), size_of(state), tag)) state.SkipWithError("encrypt failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  count_bytes(state);
}

void BM_SealInPlace(benchmark::State& state) {
  // The buffer is sized with the blob framing. Each iteration seals it again over whatever the
  // last seal left there, so only the sealing is timed.
  Bytes buffer = pattern(size_of(state) + orvessa::kBlobOverhead);
  for (auto _ : state) {
    if (!orvessa::seal_blob_in_place(kKey, buffer).ok()) state.SkipWithError("seal failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  count_bytes(state);
}

void BM_RawDecrypt(benchmark::State& state) {
  const std::size_t n = size_of(state);
  const Bytes plain = pattern(n);
  // The ciphertext is made once, outside timing. Its tag goes into the separate array, which each
  // timed decrypt then checks.
  Bytes sealed = plain;
  sealed.resize(n + 16);
  std::uint8_t tag[16];
  raw_gcm(true, sealed.data(), n, tag);
  Bytes buffer(n + 16);
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(sealed.begin(), sealed.end(), buffer.begin());  // decrypting in place consumes the ciphertext
    state.ResumeTiming();
    if (!raw_gcm(false, buffer.data(), n, tag)) state.SkipWithError("decrypt failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  count_bytes(state);
}

void BM_OpenInPlace(benchmark::State& state) {
  const std::size_t n = size_of(state);
  // Sealed once with the copying form, so the in-place open gets a genuine framed blob. The
  // untimed copy restores that blob before each open.
  const Bytes sealed = orvessa::seal_blob(kKey, pattern(n)).value();
  Bytes buffer(sealed.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(sealed.begin(), sealed.end(), buffer.begin());
    state.ResumeTiming();
    if (!orvessa::open_blob_in_place(kKey, buffer).ok()) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  count_bytes(state);
}

// The copying forms allocate their result; their baseline allocates the same output buffer.
void BM_RawEncryptToNewBuffer(benchmark::State& state) {
  const std::size_t n = size_of(state);
  const Bytes plain = pattern(n);
  for (auto _ : state) {
    // Allocated inside the loop so the allocation is timed, as seal_blob allocates its result. The
    // offsets follow the blob layout read by the decrypt baseline below: a 12-byte nonce, then the
    // ciphertext, then the 16-byte tag.
    Bytes out(n + orvessa::kBlobOverhead);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, kKey.data(), kNonce);
    EVP_EncryptUpdate(context, out.data() + 12, &written, plain.data(), static_cast<int>(n));
    EVP_EncryptFinal_ex(context, out.data() + 12 + n, &written);
    // The tag is stored right after the ciphertext, at offset 12 + n.
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, out.data() + 12 + n);
    EVP_CIPHER_CTX_free(context);
    benchmark::DoNotOptimize(out.data());
  }
  count_bytes(state);
}

void BM_SealCopy(benchmark::State& state) {
  const Bytes plain = pattern(size_of(state));
  for (auto _ : state) {
    auto blob = orvessa::seal_blob(kKey, plain);
    benchmark::DoNotOptimize(blob.value().data());
  }
  count_bytes(state);
}

void BM_RawDecryptToNewBuffer(benchmark::State& state) {
  const std::size_t n = size_of(state);
  // A blob from seal_blob is used, so this baseline takes the nonce from the first 12 bytes, the
  // ciphertext from byte 12 onward, and the tag from the last 16 bytes.
  const Bytes blob = orvessa::seal_blob(kKey, pattern(n)).value();
  for (auto _ : state) {
    Bytes out(n);
    std::uint8_t tag[16];
    std::copy(blob.end() - 16, blob.end(), tag);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, kKey.data(), blob.data());
    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, tag);
    EVP_DecryptUpdate(context, out.data(), &written, blob.data() + 12, static_cast<int>(n));
    // Only Final verifies the tag, so only its result is checked.
    if (EVP_DecryptFinal_ex(context, out.data() + n, &written) != 1) state.SkipWithError("decrypt failed");
    EVP_CIPHER_CTX_free(context);
    benchmark::DoNotOptimize(out.data());
  }
  count_bytes(state);
}

void BM_OpenCopy(benchmark::State& state) {
  const Bytes blob = orvessa::seal_blob(kKey, pattern(size_of(state))).value();
  for (auto _ : state) {
    auto plain = orvessa::open_blob(kKey, blob);
    if (!plain.ok()) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(plain.value().data());
  }
  count_bytes(state);
}

constexpr std::int64_t kMiB = 1 << 20;
// Each benchmark runs at 1 MiB and at 64 MiB, for at least half a second per size.
#define SIZES Arg(kMiB)->Arg(64 * kMiB)->MinTime(0.5)
BENCHMARK(BM_RawEncrypt)->SIZES;
BENCHMARK(BM_SealInPlace)->SIZES;
BENCHMARK(BM_RawDecrypt)->SIZES;
BENCHMARK(BM_OpenInPlace)->SIZES;
BENCHMARK(BM_RawEncryptToNewBuffer)->SIZES;
BENCHMARK(BM_SealCopy)->SIZES;
BENCHMARK(BM_RawDecryptToNewBuffer)->SIZES;
BENCHMARK(BM_OpenCopy)->SIZES;

// Interleaved comparison: each round times our form and the raw cipher back to back on the same
// data, and the best round of each side counts. Alternating and taking the best keeps the ratio
// steady on a machine that is busy with other work, where medians of separate runs drift.
using Clock = std::chrono::steady_clock;

template <class Prepare, class Run>
double best_seconds(Prepare& prepare, Run& run) {
  // Prepare runs untimed and only run is measured. This is a single measurement; compare keeps the
  // minimum across rounds.
  prepare();
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Comparison {
  const char* name;
  // Each prepare step restores the input or releases the output before its timed run, because the
  // in-place forms overwrite their buffer.
  std::function<void()> prepare_ours, run_ours, prepare_raw, run_raw;
};

void compare(const Comparison& c, std::size_t n, int rounds) {
  // 1e9 seconds stands for no result yet, so the first round's times replace it.
  double ours = 1e9;
  double raw = 1e9;
  for (int round = 0; round < rounds; ++round) {
    ours = std::min(ours, best_seconds(c.prepare_ours, c.run_ours));
    raw = std::min(raw, best_seconds(c.prepare_raw, c.run_raw));
  }
  const double mib = static_cast<double>(n) / (1 << 20);
  // The time ratio raw / ours equals the throughput ratio ours / raw. For example, raw 0.010 s and
  // ours 0.0105 s give 0.952, just above the 0.95 target.
  std::printf("  %-10s %3.0f MiB: ratio %.3f  (ours %.0f MiB/s, raw %.0f MiB/s)\n", c.name, mib, raw / ours, mib / ours,
              mib / raw);
}

void print_ratios() {
  std::printf("\nthroughput ratio, ours / raw EVP AES-256-GCM, best of interleaved rounds (target >= 0.95):\n");
  for (std::size_t n : {std::size_t{1} << 20, std::size_t{64} << 20}) {
    // The small size gets many more rounds because one of its runs is a sixty-fourth as long, so
    // noise weighs more.
    const int rounds = n <= (std::size_t{1} << 20) ? 300 : 15;
    const Bytes plain = pattern(n);
    const Bytes blob = orvessa::seal_blob(kKey, plain).value();
    Bytes framed(n + orvessa::kBlobOverhead);
    Bytes raw_buffer(n + 16);
    std::uint8_t tag[16];
    Bytes raw_sealed = plain;
    raw_sealed.resize(n + 16);
    // Passing a tag pointer inside the same buffer leaves raw_sealed holding the ciphertext
    // followed by its tag. The open baselines decrypt from that layout.
    raw_gcm(true, raw_sealed.data(), n, raw_sealed.data() + n);  // ciphertext | tag
    Bytes kept;
    bool ok = true;

    // The plaintext goes at offset 12, after the nonce slot of the blob layout.
    const auto frame_plain = [&] { std::copy(plain.begin(), plain.end(), framed.begin() + 12); };
    const auto copy_plain_raw = [&] { std::copy(plain.begin(), plain.end(), raw_buffer.begin()); };
    const auto frame_blob = [&] { std::copy(blob.begin(), blob.end(), framed.begin()); };
    const auto copy_sealed_raw = [&] { std::copy(raw_sealed.begin(), raw_sealed.end(), raw_buffer.begin()); };
    // Swapping with an empty vector frees kept's storage, so the next timed run must allocate
    // again rather than reuse capacity.
    const auto drop_kept = [&] { Bytes().swap(kept); };

    const Comparison comparisons[] = {
        {"seal", frame_plain, [&] { ok &= orvessa::seal_blob_in_place(kKey, framed).ok(); }, copy_plain_raw,
         [&] { ok &= raw_gcm(true, raw_buffer.data(), n, tag); }},
        {"open", frame_blob, [&] { ok &= orvessa::open_blob_in_place(kKey, framed).ok(); }, copy_sealed_raw,
         [&] { ok &= raw_gcm(false, raw_buffer.data(), n, raw_buffer.data() + n); }},
        // The copying forms make their result buffer; so does their baseline.
        {"seal_copy", drop_kept, [&] { kept = orvessa::seal_blob(kKey, plain).value(); }, drop_kept,
         [&] {
           // kept was emptied by drop_kept, so this resize allocates and zero-fills the whole
           // framed size inside the timed run.
           kept.resize(n + orvessa::kBlobOverhead);
           std::copy(plain.begin(), plain.end(), kept.begin() + 12);
           ok &= raw_gcm(true, kept.data() + 12, n, tag);
         }},
        {"open_copy", drop_kept, [&] { kept = orvessa::open_blob(kKey, blob).value(); }, drop_kept,
         [&] {
           // Only the ciphertext is copied. The tag is read directly from raw_sealed.
           kept.assign(raw_sealed.begin(), raw_sealed.end() - 16);
           ok &= raw_gcm(false, kept.data(), n, raw_sealed.data() + n);
         }},
    };
    for (const auto& c : comparisons) {
      compare(c, n, rounds);
      if (!ok) std::printf("  a cipher call failed in %s: its figure is void\n", c.name);
      // ok gathers failures over all rounds of one comparison with &=. Resetting it here means a
      // failure voids only that comparison's figure.
      ok = true;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // --help prints this and Google Benchmark's own options; any other argument is one of those.
  benchmark::Initialize(&argc, argv, [] {
    std::printf("usage: blob_bench [Google Benchmark options, e.g. --benchmark_filter=REGEX]\n");
    benchmark::PrintDefaultHelp();
  });
  // Returns 2 when arguments remain that Google Benchmark did not consume.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // This runs after and apart from the registered benchmarks, so a benchmark filter does not
  // shorten the ratio table.
  print_ratios();
  return 0;
}
