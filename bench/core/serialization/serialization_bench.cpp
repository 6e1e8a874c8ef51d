// Encode and decode throughput of the tagged binary serialisation, single core: a packet of
// 1,000 records with mixed integer, string and nested fields, and a packet dominated by byte
// vectors. Figures are bytes of encoding per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/serialization/analyticsrul.hpp"
#include "core/serialization/package.hpp"
#include "core/serialization/rul.hpp"
#include "tests/core/serialization/sample_records.hpp"

namespace {

// Places: integers, strings and a nested record.
template <class Copy>
sample::Batch<Copy, sample::Place<Copy>> placeBatch() {
  sample::Batch<Copy, sample::Place<Copy>> batch;
  for (int i = 0; i < 1000; ++i) batch.records.push_back(sample::filledPlace<Copy>(i));
  return batch;
}

// Records of every field kind, lists and maps included: many small allocations per record.
template <class Copy>
sample::Batch<Copy> everyKindBatch() {
  sample::Batch<Copy> batch;
  for (int i = 0; i < 1000; ++i) batch.records.push_back(sample::filledRecord<Copy>(i));
  return batch;
}

// Sixteen 256 KiB byte vectors in the extension entries of one common packet.
Package byteVectorPackage() {
  Package package;
  package.iProtocol = PackageProtocolUserAction;
  package.strCmd = "CMD_USER_ACTION";
  package.vBody.assign(1 << 20, 'b');
  for (int i = 0; i < 16; ++i) package.vTags.push_back({{}, "entry" + std::to_string(i), std::vector<char>(256 << 10, 'v')});
  return package;
}

template <class Copy, class Record>
void encodeThroughput(benchmark::State& state, const Record& record) {
  std::vector<char> bytes;
  for (auto _ : state) {
    vsx::structToBytes<Copy>(record, bytes, vsx::VsxErrorPolicy::Raise);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

template <class Copy, class Record>
void decodeThroughput(benchmark::State& state, const Record& record) {
  std::vector<char> bytes;
  vsx::structToBytes<Copy>(record, bytes, vsx::VsxErrorPolicy::Raise);
  for (auto _ : state) {
    Record decoded;
    vsx::bytesToStruct<Copy>(decoded, bytes, vsx::VsxErrorPolicy::Raise);
    benchmark::DoNotOptimize(&decoded);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_EncodeMixedRecords(benchmark::State& state) { encodeThroughput<rul::CopyTraits>(state, placeBatch<rul::CopyTraits>()); }
void BM_DecodeMixedRecords(benchmark::State& state) { decodeThroughput<rul::CopyTraits>(state, placeBatch<rul::CopyTraits>()); }
void BM_EncodeMixedRecordsAnalytics(benchmark::State& state) {
  encodeThroughput<analyticsrul::CopyTraits>(state, placeBatch<analyticsrul::CopyTraits>());
}
void BM_DecodeMixedRecordsAnalytics(benchmark::State& state) {
  decodeThroughput<analyticsrul::CopyTraits>(state, placeBatch<analyticsrul::CopyTraits>());
}
void BM_EncodeEveryKindRecords(benchmark::State& state) {
  encodeThroughput<rul::CopyTraits>(state, everyKindBatch<rul::CopyTraits>());
}
void BM_DecodeEveryKindRecords(benchmark::State& state) {
  decodeThroughput<rul::CopyTraits>(state, everyKindBatch<rul::CopyTraits>());
}
void BM_EncodeByteVectorPackage(benchmark::State& state) { encodeThroughput<rul::CopyTraits>(state, byteVectorPackage()); }
void BM_DecodeByteVectorPackage(benchmark::State& state) { decodeThroughput<rul::CopyTraits>(state, byteVectorPackage()); }

BENCHMARK(BM_EncodeMixedRecords);
BENCHMARK(BM_DecodeMixedRecords);
BENCHMARK(BM_EncodeMixedRecordsAnalytics);
BENCHMARK(BM_DecodeMixedRecordsAnalytics);
BENCHMARK(BM_EncodeEveryKindRecords);
BENCHMARK(BM_DecodeEveryKindRecords);
BENCHMARK(BM_EncodeByteVectorPackage);
BENCHMARK(BM_DecodeByteVectorPackage);

}  // namespace
