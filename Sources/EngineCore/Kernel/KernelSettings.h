#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// Fixed values of the kernel that packs and plug-ins are made with. Each is a setting with a
// fixed default so that a build for another pack producer changes it in one place.
namespace KernelSettings {

// A pack's table check value is either the CRC-32 of its unscrambled table or that CRC plus
// this constant (the second accepted form). Opening and verification both accept either.
inline constexpr u32 kPakTableCheckOffset = 0x5A1C0D3Bu;

// The key that unscrambles a plug-in signature is the CRC-32 of the manifest digest text
// AND this mask. Whatever signs plug-ins must use the same value.
inline constexpr u32 kPluginSignatureKeyMask = 0x6E3F91C7u;

// The certificates that plug-in publishers' certificates must chain to, as PEM text: the
// default of the trust-root setting (PluginSignature::SetTrustedCertificates), 24 public root
// certificate authorities.
extern const char* const kBuiltInPluginTrustRoots;

// How long shutdown waits for resources that a worker still decodes before it goes on.
inline constexpr u32 kShutdownAsyncLoadTimeoutMilliseconds = 30000;

} // namespace KernelSettings

} // namespace Corvane::EngineCore
