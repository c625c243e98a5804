/*
 * Works out the merged window in two passes: the first walks the old records and picks those to
 * keep and the value to carry, the second writes the table's rows and then the kept records.
 * Between them the fit is tested, and a merge that does not fit returns with its window still all
 * zeros.
 */
#include "merge_model.h"

#include <cstring>

namespace {

MODEL_UNGUIDED bool StartsWith(const std::uint8_t* field, std::size_t fieldSize, const std::string& prefix) {
    // Keeps the comparison inside the field.
    if (prefix.size() > fieldSize) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (field[i] != static_cast<std::uint8_t>(prefix[i])) return false;
    }
    return true;
}

MODEL_UNGUIDED bool Dropped(const MergeRules& m, const std::uint8_t* field) {
    for (const ModelRule& rule : m.skip) {
        // The marker test reads byte 7, so fields need at least 8 bytes.
        if (StartsWith(field, m.fieldSize, rule.prefix) && (!rule.marker || field[7] == '_')) return true;
    }
    return false;
}

}  // namespace

MODEL_UNGUIDED ModelResult MergeModel(const MergeRules& m, const std::uint8_t* old) {
    ModelResult r{0, {}, true, std::vector<std::uint8_t>(m.records * m.recordSize, 0)};
    const std::uint8_t* carryValue = nullptr;  // the last old record the carry rule takes
    for (std::size_t j = 0; j < m.records; ++j) {
        const std::uint8_t* record = old + j * m.recordSize;
        // The first record without '@' ends the old list, even if later ones have it.
        if (record[0] != '@') break;
        ++r.scanned;
        if (Dropped(m, record)) continue;
        if (m.carries && StartsWith(record, m.fieldSize, m.carryPrefix)) {
            // A later match replaces an earlier one, so the last wins.
            carryValue = record + m.fieldSize;
            continue;
        }
        r.keep.push_back(j);
    }
    const std::size_t rows = m.table.size();
    // Unsigned, so the table must not exceed the window: 10 records and 6 rows leave room for 4.
    r.fits = r.keep.size() <= m.records - rows;
    if (!r.fits) return r;

    for (std::size_t i = 0; i < rows; ++i) {
        std::uint8_t* row = r.window.data() + i * m.recordSize;
        std::memcpy(row, m.table[i].data(), m.table[i].size());
        const bool carried = m.carries && i == m.carryRow && carryValue;
        std::memcpy(row + m.fieldSize, carried ? carryValue : m.setValue.data(), m.valueSize);
    }
    for (std::size_t k = 0; k < r.keep.size(); ++k) {
        const std::uint8_t* from = old + r.keep[k] * m.recordSize;
        std::uint8_t* row = r.window.data() + (rows + k) * m.recordSize;
        for (std::size_t b = 0; b < m.fieldSize; ++b) {
            row[b] = from[b];
            // Tested after the copy, so the NUL is copied too and the rest stays zero.
            if (!m.wholeField && from[b] == 0) break;
        }
        std::memcpy(row + m.fieldSize, from + m.fieldSize, m.valueSize);
    }
    return r;
}
