#include "bench_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// Fast reproducible bytes (xorshift64).
void fill(std::vector<char>& buffer, quint64& state, bool compressible) {
    for (size_t i = 0; i + 8 <= buffer.size(); i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(buffer.data() + i, &state, 8);
    }
    if (compressible) {
        for (size_t i = 0; i < buffer.size() / 2; ++i) {
            buffer[i] = "the quick brown fox "[i % 20];
        }
    }
}

}  // namespace

int bench_scale() {
    bool number = false;
    const int scale = qEnvironmentVariableIntValue("VANTREL_BENCH_SCALE", &number);
    return number && scale > 1 ? scale : 1;
}

QString bench_scratch() {
    const QString dir = qEnvironmentVariable("VANTREL_BENCH_SCRATCH",
                                             QDir::tempPath() + QStringLiteral("/vantrel_bench"));
    QDir().mkpath(dir);
    return dir;
}

void write_file(const QString& path, qint64 size, quint64 seed, bool compressible) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    std::vector<char> block(static_cast<size_t>(std::min<qint64>(size, qint64{4} << 20)));
    quint64 state = seed | 1;
    for (qint64 left = size; left > 0;) {
        fill(block, state, compressible);
        const qint64 n = std::min<qint64>(left, static_cast<qint64>(block.size()));
        if (file.write(block.data(), n) != n) {
            throw std::runtime_error("cannot write " + path.toStdString());
        }
        left -= n;
    }
}

qint64 game_mix_size(int i) {
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = 1024 * kKiB;
    if (i % 1250 == 600) return 128 * kMiB;  // 4 packs spread through the list
    if (i % 10 == 3) return 2 * kMiB + (i % 7) * 64 * kKiB;
    return 16 * kKiB + (i * 7919 % 15) * 16 * kKiB;
}

QString game_member_name(int i) {
    return QStringLiteral("Kalimor_Data/dossier%1/element_%2.bin")
        .arg(i % 40)
        .arg(i, 5, 10, QLatin1Char('0'));
}
