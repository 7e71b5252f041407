// The benchmarks' own entry point: Google Benchmark's console output with the counters in their
// units (nanoseconds as "ns", ratios and counts as plain numbers, where the library would print
// 1044.55 nanoseconds per entry as "1.04455ks"), without the library's "built as DEBUG" warning,
// which speaks of how Debian built Google Benchmark and not of the measured code, and closed by a
// table of the figures that matter, each against its target.
//
//   qz_bench [--qz_summary_rows=FILE] [Google Benchmark's flags]
//
// --qz_summary_rows writes the table's rows to FILE (tab-separated) in place of printing the table,
// for make bench, which adds the C# package's row and prints it after the C# benchmark.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Measured {
    double realNs = 0;
    std::map<std::string, double> counters;
};

std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// Counters named for nanoseconds in nanoseconds, rates per second with a prefix, the rest as plain
// numbers.
std::string formatCounter(const std::string& name, const benchmark::Counter& counter) {
    const double value = counter.value;
    if (name.rfind("ns_", 0) == 0 || name.find("_ns_") != std::string::npos) return fixed(value, 1) + " ns";
    if ((counter.flags & benchmark::Counter::kIsRate) && !(counter.flags & benchmark::Counter::kInvert)) {
        const char* prefixes[] = {"", "k", "M", "G", "T"};
        double scaled = value;
        size_t p = 0;
        const double k = counter.oneK == benchmark::Counter::kIs1024 ? 1024 : 1000;
        while (std::fabs(scaled) >= k && p + 1 < std::size(prefixes)) {
            scaled /= k;
            ++p;
        }
        return fixed(scaled, 2) + prefixes[p] + "/s";
    }
    if (name == "ratio" || name.find("per_entry") != std::string::npos) return fixed(value, 2);
    if (std::fabs(value - std::round(value)) < 1e-9 && std::fabs(value) < 1e15) return fixed(value, 0);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4g", value);
    return buffer;
}

class Reporter : public benchmark::ConsoleReporter {
public:
    explicit Reporter(OutputOptions options) : ConsoleReporter(options) {}

    bool ReportContext(const Context& context) override {
        name_field_width_ = context.name_field_width;
        printed_header_ = false;
        prev_counters_.clear();
        std::ostringstream basic;
        PrintBasicContext(&basic, context);
        std::istringstream lines(basic.str());
        for (std::string line; std::getline(lines, line);) {
            if (line.find("Library was built as DEBUG") != std::string::npos) continue;
            GetErrorStream() << line << "\n";
        }
#ifndef NDEBUG
        GetErrorStream() << "***WARNING*** the benchmarks were built without NDEBUG: build them as Release "
                            "(make bench) for figures that mean something.\n";
#endif
        return true;
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            Measured m;
            m.realNs = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            for (const auto& [name, counter] : run.counters) m.counters[name] = counter.value;
            m_measured[run.benchmark_name()] = m;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    const std::map<std::string, Measured>& measured() const { return m_measured; }

protected:
    // The counters go into the run's label, formatted here, so the line keeps its columns.
    void PrintRunData(const Run& run) override {
        if (run.counters.empty() ||
            (run.run_type == Run::RT_Aggregate && run.aggregate_unit == benchmark::kPercentage)) {
            ConsoleReporter::PrintRunData(run);
            return;
        }
        Run shown = run;
        std::string label;
        for (const auto& [name, counter] : run.counters) {
            if (!label.empty()) label += " ";
            label += name + "=" + formatCounter(name, counter);
        }
        if (!run.report_label.empty()) label += " " + run.report_label;
        shown.counters.clear();
        shown.report_label = label;
        ConsoleReporter::PrintRunData(shown);
    }

private:
    std::map<std::string, Measured> m_measured;
};

struct Row {
    std::string figure;
    std::string measured;
    std::string target;
    std::string verdict;
};

// The targets the figures are held to.
constexpr double kEntryLoadRatioTarget = 1.3;    // completion over its baseline
constexpr double kRegistryBytesTarget = 250;     // registry bytes per registered player
constexpr double kFlatTarget = 2.0;              // largest size over smallest, for costs that must not grow

std::string verdict(bool met) {
    return met ? "met" : "MISSED";
}

// One row per figure whose benchmarks ran (a --benchmark_filter may leave some out).
std::vector<Row> summaryRows(const std::map<std::string, Measured>& measured) {
    std::vector<Row> rows;
    auto find = [&](const std::string& name) -> const Measured* {
        auto it = measured.find(name);
        return it == measured.end() ? nullptr : &it->second;
    };

    struct Load {
        const char* kind;
        const char* shownKind;
        const char* entries;
        const char* shownEntries;
        int repetitions;
    };
    const Load loads[] = {
        {"identical", "identical page", "100", "100", 3},
        {"changed", "changed page", "100", "100", 3},
        {"identical", "identical page", "10000", "10,000", 7},
        {"changed", "changed page", "10000", "10,000", 7},
    };
    const std::string target = "at most " + fixed(kEntryLoadRatioTarget, 1) + "x";
    for (const Load& l : loads) {
        const std::string base = std::string("BM_EntryLoadOverBaseline/") + l.kind + "/" + l.entries + "/repeats:" +
                                 std::to_string(l.repetitions) + "/manual_time";
        const Measured* median = find(base + "_median");
        const Measured* least = find(base + "_min");
        if (median == nullptr || !median->counters.count("ratio")) continue;
        const double ratio = median->counters.at("ratio");
        std::string shown = fixed(ratio, 2) + "x median";
        if (least != nullptr && least->counters.count("ratio")) {
            shown += ", " + fixed(least->counters.at("ratio"), 2) + "x min of " + std::to_string(l.repetitions);
        }
        shown += " (" + fixed(median->counters.at("ns_per_entry"), 0) + " vs " +
                 fixed(median->counters.at("baseline_ns_per_entry"), 0) + " ns per entry)";
        rows.push_back({std::string("entry load over fair baseline, ") + l.shownKind + ", " + l.shownEntries +
                            " entries",
                        shown, target, verdict(ratio <= kEntryLoadRatioTarget)});
        if (median->counters.count("allocs_per_entry")) {
            rows.push_back({std::string("  allocations of that load, per entry"),
                            fixed(median->counters.at("allocs_per_entry"), 2) + " (" +
                                fixed(median->counters.at("alloc_bytes_per_entry"), 0) + " bytes)",
                            "reported", ""});
        }
    }
    if (const Measured* m = find("BM_RegistryBytesPerPlayer/10000/iterations:3");
        m != nullptr && m->counters.count("bytes_per_player")) {
        const double bytes = m->counters.at("bytes_per_player");
        rows.push_back({"registry bytes per registered player (joins of " +
                            fixed(m->counters.at("join_length"), 0) + " characters)",
                        fixed(bytes, 0), "at most " + fixed(kRegistryBytesTarget, 0),
                        verdict(bytes <= kRegistryBytesTarget)});
    }
    // Costs that must not grow with the size of what is around them: the largest size against the
    // smallest, within twice (caches and noise move small times by that much).
    struct Flat {
        const char* figure;
        const char* small;
        const char* large;
        const char* sizes;
    };
    const Flat flats[] = {
        {"registry add and remove", "BM_RegistryAddThenRemove/10", "BM_RegistryAddThenRemove/100000", "10 / 100,000 players"},
        {"registry find", "BM_RegistryFind/10", "BM_RegistryFind/100000", "10 / 100,000 players"},
        {"player change post", "BM_RegistryPostChange/10", "BM_RegistryPostChange/100000", "10 / 100,000 players"},
        {"leaderboard find", "BM_FindCurrentBehindPreviousOccurrence/10",
         "BM_FindCurrentBehindPreviousOccurrence/100000", "20 / 200,000 cached"},
        {"cloud store read and write", "BM_ReadWriteIntInFullStore/16", "BM_ReadWriteIntInFullStore/1024", "16 / 1,024 keys"},
        {"simulated store read and write", "BM_KeyValueStoreReadWrite/16", "BM_KeyValueStoreReadWrite/1024", "16 / 1,024 keys"},
    };
    const std::string flatTarget = "flat (at most " + fixed(kFlatTarget, 0) + "x)";
    for (const Flat& f : flats) {
        const Measured* small = find(f.small);
        const Measured* large = find(f.large);
        if (small == nullptr || large == nullptr) continue;
        rows.push_back({std::string(f.figure) + ", " + f.sizes,
                        fixed(small->realNs, 1) + " / " + fixed(large->realNs, 1) + " ns", flatTarget,
                        verdict(large->realNs <= kFlatTarget * small->realNs)});
    }
    if (const Measured* m = find("BM_FindCurrentBehindPreviousOccurrence/100000");
        m != nullptr && m->counters.count("equalityTests/find")) {
        const double tests = m->counters.at("equalityTests/find");
        rows.push_back({"leaderboard find, equality tests per find", fixed(tests, 0), "at most 2", verdict(tests <= 2)});
    }
    // The thread guard every export passes once: in the noise means under 1% of the cheapest request
    // a game makes, one 100-entry load's completion.
    const Measured* with = find("BM_CallWithThreadGuard");
    const Measured* without = find("BM_CallWithoutThreadGuard");
    const Measured* load = find("BM_EntryLoadOverBaseline/identical/100/repeats:3/manual_time_median");
    if (with != nullptr && without != nullptr && load != nullptr) {
        const double guardNs = std::max(0.0, with->realNs - without->realNs);
        const double share = 100.0 * guardNs / load->realNs;
        rows.push_back({"thread guard per export call",
                        fixed(guardNs, 1) + " ns (" + fixed(share, 4) + "% of a 100-entry completion)",
                        "under 1% of it", verdict(share < 1.0)});
    }
    // A 10 MB saved game saved and loaded back through the plug-in, against one copy and one read:
    // time within twice the baseline, and memory of one copy (the peak above the resident set no more
    // than the baseline's, within a tenth of the data for noise).
    const Measured* road = find("BM_SavedGameSaveAndLoad10MB");
    const Measured* least = find("BM_SavedGameBaseline10MB");
    if (road != nullptr && least != nullptr && least->realNs > 0) {
        const double ratio = road->realNs / least->realNs;
        const double peak = road->counters.count("peak_MB") ? road->counters.at("peak_MB") : -1;
        const double basePeak = least->counters.count("peak_MB") ? least->counters.at("peak_MB") : -1;
        const bool measuredPeak = peak >= 0 && basePeak >= 0;
        rows.push_back({"saved game, 10 MB save and load over baseline",
                        fixed(ratio, 2) + "x (" + fixed(road->realNs / 1e6, 2) + " vs " + fixed(least->realNs / 1e6, 2) +
                            " ms), peak +" + (measuredPeak ? fixed(peak, 1) + " vs +" + fixed(basePeak, 1) + " MB"
                                                           : std::string("not measured")),
                        "at most 2x, one copy", verdict(ratio <= 2.0 && (!measuredPeak || peak <= basePeak + 1.0))});
    }
    // A match between two processes: the plug-in's road against the same sockets without it, in the
    // same run. Reported, with the plug-in's own cost per message: the difference.
    const Measured* trip = find("BM_MatchRoundTrip64/iterations:1/manual_time");
    const Measured* bareTrip = find("BM_LoopbackRoundTrip64/iterations:1/manual_time");
    if (trip != nullptr && bareTrip != nullptr && trip->counters.count("ns_median") && bareTrip->counters.count("ns_median")) {
        const double median = trip->counters.at("ns_median"), bare = bareTrip->counters.at("ns_median");
        rows.push_back({"match round trip, 64-byte reliable, two processes",
                        "median " + fixed(median / 1000, 1) + " us, p99 " + fixed(trip->counters.at("ns_p99") / 1000, 1) +
                            " us (bare sockets " + fixed(bare / 1000, 1) + " / " +
                            fixed(bareTrip->counters.at("ns_p99") / 1000, 1) + " us); plug-in +" +
                            fixed((median - bare) / 2000, 1) + " us per message",
                        "reported", ""});
    }
    const Measured* oneWay = find("BM_MatchOneWay64/iterations:1/manual_time");
    const Measured* bareWay = find("BM_LoopbackOneWay64/iterations:1/manual_time");
    if (oneWay != nullptr && bareWay != nullptr && oneWay->counters.count("messages_per_s") &&
        bareWay->counters.count("messages_per_s")) {
        const double rate = oneWay->counters.at("messages_per_s"), bare = bareWay->counters.at("messages_per_s");
        rows.push_back({"match messages one way, 64-byte reliable, two processes",
                        fixed(rate, 0) + "/s (bare sockets " + fixed(bare, 0) + "/s); plug-in +" +
                            fixed(1e9 / rate - 1e9 / bare, 0) + " ns per message",
                        "reported", ""});
    }
    return rows;
}

void printTable(const std::vector<Row>& rows) {
    size_t widths[3] = {6, 8, 6};
    for (const Row& r : rows) {
        widths[0] = std::max(widths[0], r.figure.size());
        widths[1] = std::max(widths[1], r.measured.size());
        widths[2] = std::max(widths[2], r.target.size());
    }
    auto line = [&](const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
        std::printf("  %-*s  %-*s  %-*s  %s\n", static_cast<int>(widths[0]), a.c_str(), static_cast<int>(widths[1]),
                    b.c_str(), static_cast<int>(widths[2]), c.c_str(), d.c_str());
    };
    std::printf("\nSummary\n");
    if (rows.empty()) {
        std::printf("  none of the table's figures was measured in this run\n");
        return;
    }
    line("figure", "measured", "target", "");
    for (const Row& r : rows) line(r.figure, r.measured, r.target, r.verdict);
}

}  // namespace

int main(int argc, char** argv) {
    std::string rowsFile;
    bool otherFormat = false;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strncmp(a, "--qz_summary_rows=", 18) == 0) {
            rowsFile = a + 18;
            continue;
        }
        if (std::strncmp(a, "--benchmark_format=", 19) == 0 && std::strcmp(a + 19, "console") != 0) otherFormat = true;
        arguments.push_back(argv[i]);
    }
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    if (otherFormat) {
        // JSON or CSV for tools: the library's own reporter, no table.
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    Reporter reporter(isatty(fileno(stdout)) ? Reporter::OO_Color : Reporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const std::vector<Row> rows = summaryRows(reporter.measured());
    if (rowsFile.empty()) {
        printTable(rows);
        return 0;
    }
    std::ofstream out(rowsFile);
    for (const Row& r : rows) out << r.figure << "\t" << r.measured << "\t" << r.target << "\t" << r.verdict << "\n";
    return out ? 0 : 1;
}
