/*
 * Measures encrypting and decrypting one mebibyte of text with a passphrase. Both benchmarks share
 * a sample built once, on first use, and report throughput in its UTF-8 bytes, not in the
 * envelope's size. Decryption works on an envelope made before its timed loop.
 */
#include "core/security/encryption_helper.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kTextSize = qsizetype(1) << 20;
const QString kPassphrase = QStringLiteral("bench passphrase");

// 1 MiB of UTF-8 (mostly ASCII, some two-byte letters), like a large message
// carrying a Base64 photo and text.
QString mebibyteText() {
    // The literal is split because the hex escape would otherwise swallow the following "e" as
    // another digit.
    const QByteArray unit(
        "Proof photo follows. Gr\xc3\xbc\xc3\x9f"
        "e! ");
    QByteArray utf8;
    utf8.reserve(kTextSize);
    // Only whole units are added, so no two-byte letter is cut: 34,952 units of 30 bytes make
    // 1,048,560, and 16 "x" fill the rest.
    while (utf8.size() + unit.size() <= kTextSize)
        utf8 += unit;
    utf8.append(kTextSize - utf8.size(), 'x');
    return QString::fromUtf8(utf8);
}

const QString& sampleText() {
    static const QString text = mebibyteText();
    return text;
}

void BM_Encrypt1MiB(benchmark::State& state) {
    const QString& text = sampleText();
    for (auto _ : state) {
        QString envelope = EncryptionHelper::encryptString(text, kPassphrase);
        benchmark::DoNotOptimize(envelope);
    }
    state.SetBytesProcessed(state.iterations() * kTextSize);
}

void BM_Decrypt1MiB(benchmark::State& state) {
    const QString envelope = EncryptionHelper::encryptString(sampleText(), kPassphrase);
    for (auto _ : state) {
        QString plain = EncryptionHelper::decryptString(envelope, kPassphrase);
        benchmark::DoNotOptimize(plain);
    }
    // Checked after the loop, so the comparison costs no measured time.
    if (EncryptionHelper::decryptString(envelope, kPassphrase) != sampleText())
        state.SkipWithError("the round trip lost data");
    state.SetBytesProcessed(state.iterations() * kTextSize);
}

}  // namespace

BENCHMARK(BM_Encrypt1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decrypt1MiB)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
