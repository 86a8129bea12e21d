#include "AnalysisTap.h"

// PLACEHOLDER
namespace sorvil
{
void AnalysisTap::push (float) noexcept {}
void AnalysisTap::clear() noexcept {}
} // namespace sorvil
