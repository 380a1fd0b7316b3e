/*
 * Looks up one candidate in a sealed table from two typed texts and holds the opened name and
 * score until the next lookup. The load methods keep views of the caller's arrays after checking
 * their sizes. A lookup derives a tag and a key from the texts, searches the stored tags for that
 * tag, and opens the record at the same index with the key. The accessors then read that one held
 * result. Records, salt and tags must all be loaded before a lookup can find a row, and the three
 * free functions at the end do this from kSealedData.
 */
#include "records/sealedtable.h"

#include <sodium.h>

#include <stdexcept>

namespace records {

using sealing::kSaltBytes;
using sealing::kTagBytes;

void SealedTable::loadRecords(std::span<const unsigned char> records, std::size_t recordBytes)
{
    // The equality test comes first, so the remainder is never taken with a recordBytes of zero.
    if (recordBytes != sealing::kRecordBytes || records.size() % recordBytes != 0)
        throw std::invalid_argument("sealed table: records of the wrong size");
    m_records = records;
    m_recordBytes = recordBytes;
}

void SealedTable::loadSalt(std::span<const unsigned char> salt, const sealing::Cost &cost)
{
    if (salt.size() != kSaltBytes)
        throw std::invalid_argument("sealed table: salt of the wrong size");
    m_salt = salt;
    m_cost = cost;
}

void SealedTable::loadTags(std::span<const unsigned char> tags)
{
    if (tags.size() % kTagBytes != 0 || tags.size() / kTagBytes > std::size_t(kMaxRows))
        throw std::invalid_argument("sealed table: tags of the wrong size");
    m_tags = tags;
}

std::optional<Row> SealedTable::chazhao(std::u16string_view shenfenzhengText,
                                        std::u16string_view zhunkaozhengText)
{
    // Cleared before anything can throw, so a lookup that fails leaves no earlier candidate
    // readable.
    m_foundRow.reset();
    m_found = {};
    const std::size_t rows = m_tags.size() / kTagBytes;
    if (rows == 0)
        return std::nullopt;
    if (m_salt.size() != kSaltBytes)
        throw std::logic_error("sealed table: the salt is not loaded");

    sealing::Secrets secrets;
    sealing::derive(shenfenzhengText, zhunkaozhengText,
                    std::span<const unsigned char, kSaltBytes>(m_salt.data(), kSaltBytes), m_cost,
                    secrets);

    // Every tag is compared, so the time taken does not tell where the match was.
    std::size_t match = rows;
    for (std::size_t i = 0; i < rows; ++i) {
        const bool same =
            sodium_memcmp(m_tags.data() + i * kTagBytes, secrets.tag.data(), kTagBytes) == 0;
        // match == rows stands for "none yet", so with equal tags at indexes 2 and 5 the first, 2,
        // is kept.
        if (same && match == rows)
            match = i;
    }
    if (match == rows)
        return std::nullopt;

    // Loading does not compare the number of records with the number of tags, so it is checked
    // here: a match at index 2 needs three whole records.
    if ((match + 1) * m_recordBytes > m_records.size())
        throw std::logic_error("sealed table: the records are not loaded");
    // open throws before m_foundRow is set, so a record that does not authenticate leaves no row
    // to read. Rows count from 1: index 0 is row 1.
    m_found = sealing::open(m_records.subspan(match * m_recordBytes, m_recordBytes), secrets);
    m_foundRow = Row(match + 1);
    return m_foundRow;
}

const sealing::Opened &SealedTable::found(Row row) const
{
    if (!m_foundRow || *m_foundRow != row)
        throw std::logic_error("sealed table: row " + std::to_string(row) +
                               " was not found by the last lookup");
    return m_found;
}

const std::u16string &SealedTable::xingming(Row row) const
{
    return found(row).xingming;
}
const std::u16string &SealedTable::chengji(Row row) const
{
    return found(row).chengji;
}

void chushi(SealedTable &table)
{
    table.loadRecords(kSealedData.records, kSealedData.recordBytes);
}
void chushi1(SealedTable &table)
{
    table.loadSalt(kSealedData.salt, kSealedData.cost);
}
void fillShenfenzheng(SealedTable &table)
{
    table.loadTags(kSealedData.tags);
}

} // namespace records
