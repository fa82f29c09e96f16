// Compiled on its own with every warning an error: the SDK header needs nothing but itself.
#include <K7ZX/K7ZX.h>

namespace {

std::uint32_t Count(std::uint32_t, const K7ZX::AIVariable*, K7ZX::AIVariable* results)
{
    results[0].SetNumberValue(static_cast<float>(K7ZX::NativeAPI::kFunctionCount));
    return 1;
}

} // namespace

int main()
{
    K7ZX::AIVariable result;
    K7ZX::NativeAPIFunction function = &Count;
    return function(0, nullptr, &result) == 1 && result.IsNumber() && K7ZX::AIEngineAPI::kNil.IsNil() ? 0 : 1;
}
