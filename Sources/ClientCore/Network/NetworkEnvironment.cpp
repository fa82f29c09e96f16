#include "ClientCore/Network/NetworkEnvironment.h"

#include "EngineCore/LowLevel/Core/Crc32.h"

#include <arpa/inet.h>
#include <strings.h>

namespace Corvane::ClientCore {

using EngineCore::String;
using EngineCore::Crc32;
using EngineCore::kInvalidIndex;
using EngineCore::u32;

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
        bytes += kHeldPerRecord + host.host.GetLength() + host.session.GetLength();
    }
    return bytes;
}

ServerInfos* NetworkEnvironment::FindHostByKey(u32 key)
{
    u32 index;
    return hosts.SearchIndex(key, index) ? &hosts.GetValueAt(index) : nullptr;
}

ServerInfos* NetworkEnvironment::FindHost(const String& host)
{
    return FindHostByKey(Crc32::ComputeString(host.GetBuffer(), 0));
}

ServerInfos* NetworkEnvironment::AddHost(const String& host, const String& session)
{
    u32 key = Crc32::ComputeString(host.GetBuffer(), 0);
    ServerInfos* record = FindHostByKey(key);
    if (record == nullptr) {
        ServerInfos fresh;
        if (!hosts.Add(key, fresh))
            return nullptr;
        record = FindHostByKey(key);
    }
    record->id = key;
    record->host = host;
    record->session = session;
    if (!session.IsEmpty() || host.IsEmpty())
        return record;
    // Cookies are shared only inside one registrable-looking domain, never between addresses.
    String domain = ParentDomainOf(HostNameOf(host));
    if (domain.IsEmpty())
        return record;
    for (u32 i = 0; i < hosts.GetCount(); ++i) {
        ServerInfos& other = hosts.GetValueAt(i);
        if (&other == record || other.session.IsEmpty())
            continue;
        if (IsInDomain(HostNameOf(other.host), domain)) {
            record->session = other.session;
            break;
        }
    }
    return record;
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
