#pragma once
// The texts of a quantity number of the harmonic results document: name, symbol (with its
// component texts) and unit, expanded with the problem's geometry, polar setting and length
// unit. Empty for a quantity without a text in the kind.

#include <string>

#include "post/harmonicdoc/harmonic_document.h"

namespace DavuZaduzEddy {

std::string GetQuantityName(const ShowDoc& doc, int quantity);
std::string GetQuantitySymbol(const ShowDoc& doc, int quantity);
std::string GetQuantityUnit(const ShowDoc& doc, int quantity);

}  // namespace DavuZaduzEddy
