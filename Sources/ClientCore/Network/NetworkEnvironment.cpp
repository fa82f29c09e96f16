#include "ClientCore/Network/NetworkEnvironment.h"

#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"

#include <arpa/inet.h>
#include <strings.h>
#include <utility>

namespace Corvane::ClientCore {

using EngineCore::String;
using EngineCore::Crc32;
using EngineCore::kInvalidIndex;
using EngineCore::u32;
using EngineCore::Log;

ServerInfos* NetworkEnvironment::GetHostRecord(u32 key)
{
    if (key == 0)
        return nullptr;
    ServerInfos* found = FindHostByKey(key);
    if (found != nullptr || hosts.GetCount() >= kMaxHosts)
        return found;
    ServerInfos record;
    record.id = key;
    hosts.Add(key, record);
    return FindHostByKey(key);
}

EngineCore::u64 NetworkEnvironment::MeasureSessionBytes(const ServerInfos& server)
{
    EngineCore::u64 bytes = 0;
    for (u32 j = 0; j < server.sessions.GetCount(); ++j)
        bytes += kHeldPerSession + 2 * EngineCore::u64(server.sessions.GetValueAt(j).name.GetLength());
    return bytes;
}

EngineCore::u64 NetworkEnvironment::MeasureServerBytes(const ServerInfos& server)
{
    return kHeldPerRecord + server.host.GetLength() + server.session.GetLength() +
           2 * EngineCore::u64(server.name.GetLength()) + MeasureSessionBytes(server);
}

EngineCore::u64 NetworkEnvironment::MeasureHeldBytes() const
{
    EngineCore::u64 bytes = 0;
    for (u32 i = 0; i < servers.GetCount(); ++i)
        bytes += MeasureServerBytes(servers.GetValueAt(i));
    for (u32 i = 0; i < hosts.GetCount(); ++i) {
        const ServerInfos& host = hosts.GetValueAt(i);
        // A session taken from the domain is counted in `inherited` already.
        const bool taken = inheritedOf.count(host.id) != 0;
        bytes += kHeldPerRecord + host.host.GetLength() + (taken ? 0 : host.session.GetLength());
    }
    return bytes;
}

ServerInfos* NetworkEnvironment::FindHostByKey(u32 key)
{
    u32 index;
    return hosts.SearchIndex(key, index) ? &hosts.GetValueAt(index) : nullptr;
}

// Records are filed by the CRC of their host text, which another name can share: a record is a
// host's only when it names that host, or one host's cookies would go to the other.
ServerInfos* NetworkEnvironment::FindHost(const String& host)
{
    ServerInfos* record = FindHostByKey(Crc32::ComputeString(host.GetBuffer(), 0));
    return record != nullptr && record->host == host ? record : nullptr;
}

namespace {

constexpr u32 kLogHTTP = 102;

// The hash a domain is filed under: its bytes up to the first NUL, ASCII letters folded, as
// IsInDomain compares them (String::Compare and strncasecmp in the C locale).
EngineCore::u64 DomainHash(const char* text, u32 length)
{
    EngineCore::u64 hash = 14695981039346656037ull;
    for (u32 i = 0; i < length && text[i] != '\0'; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c - 'A' + 'a');
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

} // namespace

ServerInfos* NetworkEnvironment::AddHost(const String& host, const String& session)
{
    u32 key = Crc32::ComputeString(host.GetBuffer(), 0);
    ServerInfos* record = FindHostByKey(key);
    if (record != nullptr && !(record->host == host) && Crc32::ComputeString(record->host.GetBuffer(), 0) == key) {
        // A name whose key another host holds keeps no record: its requests carry and keep no
        // cookies, and the other's stay its own. (A record renamed since it was filed is no
        // host's by its key, and is taken over as before.) A game names its hosts: lines through
        // its budget.
        if (EngineCore::LogBudget::Game().Admit(EngineCore::LogBudget::LongQuoteLength(host.GetBuffer()) + 64))
            Log::WarningF(kLogHTTP, "%.*s%s shares its key with a known host: not kept",
                          EngineCore::LogBudget::LongQuoteLength(host.GetBuffer()), host.GetBuffer(),
                          EngineCore::LogBudget::LongQuoteCut(host.GetBuffer()));
        return nullptr;
    }
    if (record == nullptr) {
        ServerInfos fresh;
        if (!hosts.Add(key, fresh))
            return nullptr;
        record = FindHostByKey(key);
    }
    record->id = key;
    SetHostTexts(*record, host, session);
    if (!session.IsEmpty() || host.IsEmpty())
        return record;
    // Cookies are shared only inside one registrable-looking domain, never between addresses.
    String domain = ParentDomainOf(HostNameOf(host));
    if (domain.IsEmpty())
        return record;
    const u64 hash = DomainHash(domain.GetBuffer(), domain.GetCharacterCount());
    for (auto at = sessionsByDomain.lower_bound({hash, 0u}); at != sessionsByDomain.end() && at->first == hash;
         ++at) {
        ++inheritChecks;
        const ServerInfos* other = FindHostByKey(at->second);
        if (other == nullptr || other == record || other->session.IsEmpty())
            continue;
        if (IsInDomain(HostNameOf(other->host), domain)) {
            // One holder's cookies copied into thousands of hosts of its domain would be held
            // thousands of times.
            const u64 bytes = other->session.GetLength();
            if (!inherited.Take(bytes, "A host's cookies taken from its domain"))
                break;
            SetHostSession(*record, String(other->session));
            inheritedOf[record->id] = bytes;
            break;
        }
    }
    return record;
}

void NetworkEnvironment::GiveInherited(u32 key)
{
    const auto found = inheritedOf.find(key);
    if (found == inheritedOf.end())
        return;
    inherited.ShrinkTo(inherited.GetBytes() - found->second);
    inheritedOf.erase(found);
}

void NetworkEnvironment::SetHostTexts(ServerInfos& record, const String& host, const String& session)
{
    GiveInherited(record.id);
    record.host = host;
    record.session = session;
    IndexHost(record);
}

void NetworkEnvironment::SetHostSession(ServerInfos& record, const String& session)
{
    GiveInherited(record.id);
    const bool wasEmpty = record.session.IsEmpty();
    record.session = session;
    if (wasEmpty != session.IsEmpty())
        IndexHost(record);
}

void NetworkEnvironment::RemoveHostAt(u32 index)
{
    UnindexHost(hosts.GetKeyAt(index));
    GiveInherited(hosts.GetKeyAt(index));
    hosts.RemoveAt(index);
}

void NetworkEnvironment::RemoveAllHosts()
{
    hosts.RemoveAll(true);
    sessionsByDomain.clear();
    domainsOfHost.clear();
    indexed.Give();
    inherited.Give();
    inheritedOf.clear();
}

void NetworkEnvironment::IndexHost(const ServerInfos& record)
{
    UnindexHost(record.id);
    if (record.session.IsEmpty())
        return;
    const String name = HostNameOf(record.host);
    if (name.IsEmpty() || IsAddressLiteral(name))
        return;
    // IsInDomain matches the whole name, or what follows a dot that is not its first byte.
    const char* text = name.GetBuffer();
    const u32 length = name.GetCharacterCount();
    std::vector<u64> domains{DomainHash(text, length)};
    for (u32 dot = 1; dot + 1 < length; ++dot) {
        if (text[dot] == '.')
            domains.push_back(DomainHash(text + dot + 1, length - dot - 1));
    }
    if (!indexed.Take(kIndexedPerHost + domains.size() * kIndexedPerDomain, "A host's domain index"))
        return;
    for (u64 hash : domains)
        sessionsByDomain.emplace(hash, record.id);
    domainsOfHost.emplace(record.id, std::move(domains));
}

void NetworkEnvironment::UnindexHost(u32 key)
{
    const auto found = domainsOfHost.find(key);
    if (found == domainsOfHost.end())
        return;
    for (u64 hash : found->second)
        sessionsByDomain.erase({hash, key});
    indexed.ShrinkTo(indexed.GetBytes() - (kIndexedPerHost + found->second.size() * kIndexedPerDomain));
    domainsOfHost.erase(found);
}

String NetworkEnvironment::HostNameOf(const String& text)
{
    u32 start = text.FindFirst("://");
    start = start == kInvalidIndex ? 0 : start + 3;
    u32 end = text.FindFirstOf("/:?#", start);
    if (end == kInvalidIndex)
        end = text.GetCharacterCount();
    String name;
    name.AppendBytes(end - start, text.GetBuffer() + start);
    return name;
}

bool NetworkEnvironment::IsAddressLiteral(const String& hostName)
{
    unsigned char address[16];
    return inet_pton(AF_INET, hostName.GetBuffer(), address) == 1 ||
           inet_pton(AF_INET6, hostName.GetBuffer(), address) == 1 ||
           hostName.FindFirst(":") != kInvalidIndex;
}

String NetworkEnvironment::ParentDomainOf(const String& hostName)
{
    if (hostName.IsEmpty() || IsAddressLiteral(hostName))
        return String();
    u32 dot = hostName.FindFirst(".");
    if (dot == kInvalidIndex || dot + 1 >= hostName.GetCharacterCount())
        return String();
    String domain;
    domain.AppendBytes(hostName.GetCharacterCount() - dot - 1, hostName.GetBuffer() + dot + 1);
    u32 inner = domain.FindFirst(".");
    if (inner == kInvalidIndex || inner == 0 || inner + 1 >= domain.GetCharacterCount())
        return String();
    return domain;
}

bool NetworkEnvironment::IsInDomain(const String& hostName, const String& domain)
{
    if (domain.IsEmpty() || hostName.IsEmpty() || IsAddressLiteral(hostName))
        return false;
    if (hostName.Compare(domain, false) == 0)
        return true;
    u32 n = hostName.GetCharacterCount();
    u32 d = domain.GetCharacterCount();
    return n > d + 1 && hostName[n - d - 1] == '.' &&
           strncasecmp(hostName.GetBuffer() + n - d, domain.GetBuffer(), d) == 0;
}

} // namespace Corvane::ClientCore
