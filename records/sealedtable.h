#pragma once

#include "records/limits.h"
#include "records/sealing.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace records {

// The candidate table with no candidate readable without both of their numbers: per row a
// lookup tag and a sealed record, both from the pair. Only the row the last lookup found can
// be read, and only until the next lookup. The rows stand in an order drawn when the table was
// sealed, not the sheet's, so a row's number tells nothing of its place in the sheet.
class SealedTable
{
public:
    // The table's arrays; they are referred to, not copied, and must outlive the table.
    void loadRecords(std::span<const unsigned char> records, std::size_t recordBytes);
    // The salt and the cost the table was sealed with, which every lookup derives with.
    void loadSalt(std::span<const unsigned char> salt, const sealing::Cost &cost);
    void loadTags(std::span<const unsigned char> tags);

    // The first row whose tag is the one the two texts give, exactly as typed. A found row
    // whose record does not authenticate throws std::runtime_error, never gives a row.
    std::optional<Row> chazhao(std::u16string_view shenfenzhengText,
                               std::u16string_view zhunkaozhengText);

    // Throws std::logic_error for any row but the one the last lookup found.
    const std::u16string &xingming(Row row) const;
    const std::u16string &chengji(Row row) const;

private:
    const sealing::Opened &found(Row row) const;

    std::span<const unsigned char> m_records;
    std::size_t m_recordBytes = 0;
    std::span<const unsigned char> m_salt;
    sealing::Cost m_cost;
    std::span<const unsigned char> m_tags;
    std::optional<Row> m_foundRow;
    sealing::Opened m_found;
};

// The compiled arrays, as sealgen writes them from the score sheet.
struct SealedData
{
    std::span<const unsigned char> records;
    std::size_t recordBytes = 0;
    std::span<const unsigned char> salt;
    sealing::Cost cost;
    std::span<const unsigned char> tags;
};
extern const SealedData kSealedData;

// The fill in the plain table's order: chushi the names and scores, chushi1 and the ID-card
// column what the lookup of both numbers needs.
void chushi(SealedTable &table);           // the sealed records
void chushi1(SealedTable &table);          // the salt and cost
void fillShenfenzheng(SealedTable &table); // the tags

} // namespace records
