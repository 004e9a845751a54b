#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "sheet Invoices, cell B7" for the cell in column 2 (from 1: A), row 7 of the sheet "Invoices".
std::string CellPlace(std::string_view sheet, std::uint64_t column, std::uint64_t row);
// "B7" as a column and row (from 1); false for anything else.
bool ParseCellReference(std::string_view reference, std::uint64_t& column, std::uint64_t& row);
