#pragma once

#include <QString>
#include <QtGlobal>

// The files the benchmarks make for themselves: where they go and their reproducible bytes.

// VANTREL_BENCH_SCALE, else 1: what the benchmarks divide their file counts (or sizes) by, for
// a quick run that checks they work. Figures count only at 1.
int bench_scale();

// VANTREL_BENCH_SCRATCH, else a folder in the temporary folder; made when missing.
QString bench_scratch();

// Writes `size` bytes at `path` (its folders made), the same bytes for the same `seed`;
// `compressible` mixes in runs of text, as game data has.
void write_file(const QString& path, qint64 size, quint64 seed, bool compressible = false);

// A game's mix of file sizes, file `i` of 5,000: a few large packs, many middle-sized files, most
// of them small; 2.12 GiB in all.
qint64 game_mix_size(int i);
// The name of file `i` of a benchmark's game, spread over 40 folders.
QString game_member_name(int i);
