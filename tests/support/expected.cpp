// What a run must leave, worked out from the games' facts and the model of
// the merge; apart from saves.cpp, which the benchmark builds on its own.
#include <algorithm>
#include <cstring>

#include "merge_model.h"
#include "saves.h"

Bytes FreshSave(const ToolProfile& profile) {
    const ProgramFacts& f = FactsOf(profile);
    Bytes file(f.freshSize, 0);
    std::copy(f.freshLeading.begin(), f.freshLeading.end(), file.begin());
    return file;
}

// The merge's rules, the table and the record sizes all from the facts.
static MergeRules RulesOf(const ProgramFacts& f) {
    MergeRules m{f.recordBytes, f.fieldBytes, f.recordBytes - f.fieldBytes, f.records, f.table, f.setValue, {},
                 false, "", 0, f.nameCopy == NameCopy::WholeField};
    m.setValue.resize(std::max(m.setValue.size(), m.valueSize));
    for (const SkipFact& rule : f.skip) m.skip.push_back({rule.prefix, rule.marker});
    if (f.carry) {
        m.carries = true;
        m.carryPrefix = f.carry->prefix;
        m.carryRow = f.carry->row;
    }
    return m;
}

std::optional<Bytes> AfterRun(const ToolProfile& profile, const Bytes& before) {
    const ProgramFacts& f = FactsOf(profile);
    const MergeRules rules = RulesOf(f);
    const std::size_t offset = f.offset;
    const std::size_t size = rules.records * rules.recordSize;
    Bytes old(size, 0);
    if (before.size() > offset) {
        std::memcpy(old.data(), before.data() + offset, std::min(size, before.size() - offset));
    }
    const ModelResult merged = MergeModel(rules, old.data());
    if (!merged.fits) return std::nullopt;
    Bytes after = before;
    if (after.size() < offset + size) after.resize(offset + size, 0);
    std::copy(merged.window.begin(), merged.window.end(), after.begin() + static_cast<long>(offset));
    return after;
}
