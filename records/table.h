#pragma once

// The table the query window uses: plain, or sealed when the build seals the records.

#ifdef RECORDS_SEALED

#include "records/sealedtable.h"

namespace records {

using Table = SealedTable;

inline std::u16string_view xingmingOf(const SealedTable &table, Row row)
{
    return table.xingming(row);
}
inline std::u16string_view chengjiOf(const SealedTable &table, Row row)
{
    return table.chengji(row);
}

} // namespace records

#else

#include "records/candidatetable.h"

namespace records {

using Table = CandidateTable;

inline std::u16string_view xingmingOf(const CandidateTable &table, Row row)
{
    return table.cell(Column::xingming, row);
}
inline std::u16string_view chengjiOf(const CandidateTable &table, Row row)
{
    return table.cell(Column::chengji, row);
}

} // namespace records

#endif
