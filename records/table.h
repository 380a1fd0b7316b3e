#pragma once

// The table the query window uses: plain, or sealed when the build seals the records.

#ifdef RECORDS_SEALED

#include "records/sealedtable.h"

namespace records {

using Table = SealedTable;

inline const std::u16string &xingmingOf(const SealedTable &table, Row row)
{
    return table.xingming(row);
}
inline const std::u16string &chengjiOf(const SealedTable &table, Row row)
{
    return table.chengji(row);
}

} // namespace records

#else

#include "records/candidatetable.h"

namespace records {

using Table = CandidateTable;

inline const std::u16string &xingmingOf(const CandidateTable &table, Row row)
{
    return table.cell(Column::xingming, row);
}
inline const std::u16string &chengjiOf(const CandidateTable &table, Row row)
{
    return table.cell(Column::chengji, row);
}

} // namespace records

#endif
