#include "ClientCore/Network/NetworkManager.h"

#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Messaging/MessageParser_HTTP.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkEnvironment.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdlib>

namespace Corvane::ClientCore {

using EngineCore::Buffer;
using EngineCore::String;
using EngineCore::Crc32;
using EngineCore::Kernel;
using EngineCore::kInvalidIndex;
using EngineCore::Log;
using EngineCore::i32;
using EngineCore::u32;

namespace {
constexpr u32 kLogNetwork = 116;
}

NetworkManager::NetworkManager() : environment(new NetworkEnvironment())
{
    const char* caFromEnvironment = std::getenv(kCAFileVariable);
    if (caFromEnvironment != nullptr)
        caFile = caFromEnvironment;
}

NetworkManager::~NetworkManager()
{
    stopping.store(true, std::memory_order_release);
    InstallKernelCallbacks(false);
    if (gameManager != nullptr)
        gameManager->SetNetworkManager(nullptr);
    delete httpConnectionManager;
    httpConnectionManager = nullptr;
    delete environment;
    environment = nullptr;
}

bool NetworkManager::Init(Kernel* kernelToUse, GameManager* manager)
{
    kernel = kernelToUse;
    gameManager = manager;
    if (httpConnectionManager == nullptr)
        httpConnectionManager = new HTTPConnectionManager(this);
    QuerySystemSocksProxy();
    InstallKernelCallbacks(true);
    return true;
}

void NetworkManager::QuerySystemSocksProxy()
{
    const char* setting = std::getenv(kSocksProxyVariable);
    if (setting == nullptr)
        return;
    String host;
    i32 port = kDefaultSocksPort;
    String text(setting);
    u32 colon = text.FindLast(":");
    if (colon == kInvalidIndex) {
        host = text;
    } else {
        host.AppendBytes(colon, setting);
        port = std::atoi(setting + colon + 1);
    }
    if (host.IsEmpty()) {
        SetSocksProxy(String(), -1);
        return;
    }
    Log::MessageF(0, "Socks Proxy Host : %s ", host.GetBuffer());
    Log::MessageF(0, "Socks Proxy Port : %i ", port);
    SetSocksProxy(host, port);
}

void NetworkManager::InstallKernelCallbacks(bool install)
{
    if (kernel == nullptr)
        return;
    void* self = install ? this : nullptr;
    kernel->SetOpenURLCallback(install ? &NetworkManager::OnOpenURL : nullptr, self);
    kernel->SetNetworkCreateServerCallback(install ? &NetworkManager::OnCreateServer : nullptr, self);
    kernel->SetNetworkSearchForServersCallback(install ? &NetworkManager::OnSearchForServers : nullptr, self);
    kernel->SetNetworkAuthenticateCallback(install ? &NetworkManager::OnAuthenticate : nullptr, self);
    kernel->SetNetworkDisconnectCallback(install ? &NetworkManager::OnDisconnect : nullptr, self);
}

void NetworkManager::Update()
{
    if (httpConnectionManager != nullptr)
        httpConnectionManager->Update();
    if (kernel != nullptr && kernel->IsInitialized())
        SynchroniseServerTable();
    String warning = TakePendingWarning();
    if (!warning.IsEmpty()) {
        Log::Warning(kLogNetwork, warning.GetBuffer());
        environment->serverStatus = 0;
        environment->sessionStatus = 0;
    }
}

void NetworkManager::Reset(bool keepRunning)
{
    stopping.store(true, std::memory_order_release);
    if (environment != nullptr) {
        u32 authentication = environment->authenticationServerKey;
        environment->hosts.RemoveAll(true);
        environment->servers.RemoveAll(true);
        environment->environmentServerKey = environment->dataServerKey = environment->networkStatus = 0;
        environment->targetServerId = environment->serverStatus = 0;
        environment->targetSessionId = environment->sessionStatus = 0;
        environment->authenticationServerKey = authentication;
        Kernel::ServerTable* table = kernel != nullptr ? kernel->GetServerTable() : nullptr;
        if (table != nullptr) {
            table->servers.RemoveAll(true);
            table->networkStatus = 0;
            for (u32& word : table->networkWords)
                word = 0;
        }
        SynchroniseServerTable();
    }
    if (httpConnectionManager != nullptr)
        httpConnectionManager->Reset(keepRunning);
    stopping.store(!keepRunning, std::memory_order_release);
}

void NetworkManager::SynchroniseServerTable()
{
    Kernel::ServerTable* table = kernel != nullptr ? kernel->GetServerTable() : nullptr;
    if (table == nullptr)
        return;
    table->networkStatus = environment->networkStatus;
    u32 key = Crc32::ComputeString(table->environmentURL.GetBuffer(), 0);
    if (key != environment->environmentServerKey) {
        environment->environmentServerKey = key;
        if (environment->dataServerKey == 0)
            environment->dataServerKey = key;
        ServerInfos* record = environment->GetEnvironmentServer();
        if (record != nullptr && !(record->host == table->environmentURL)) {
            record->host = table->environmentURL;
            record->session.Empty();
        }
    }
}

void NetworkManager::SetSocketTimeout(i32 seconds)
{
    socketTimeout.store(seconds == 0 ? 60 : seconds, std::memory_order_relaxed);
}

void NetworkManager::SetMaxHTTPStreams(i32 count)
{
    if (httpConnectionManager != nullptr)
        httpConnectionManager->SetMaxStreams(count);
}

void NetworkManager::SetHTTPUseBrowser(bool on)
{
    if (httpConnectionManager != nullptr)
        httpConnectionManager->SetUseBrowser(on);
}

void NetworkManager::SetHTTPRedirectionEnabled(bool on)
{
    if (httpConnectionManager != nullptr)
        httpConnectionManager->SetRedirectionEnabled(on);
}

void NetworkManager::SetNetworkWakeUpCallback(WakeUpCallback function, void* userData)
{
    wakeUpCallback = function;
    wakeUpUserData = userData;
}

bool NetworkManager::CallNetworkWakeUpCallback(i32 reason)
{
    return wakeUpCallback == nullptr || wakeUpCallback(wakeUpUserData, reason);
}

void NetworkManager::SetSocksProxy(const String& host, i32 port)
{
    socksProxyHost = host;
    socksProxyPort = port;
}

void NetworkManager::SetPendingWarning(const String& text)
{
    warningMutex.Lock();
    pendingWarning = text;
    warningMutex.Unlock();
}

EngineCore::String NetworkManager::TakePendingWarning()
{
    warningMutex.Lock();
    String text = pendingWarning;
    pendingWarning.Empty();
    warningMutex.Unlock();
    return text;
}

bool NetworkManager::ParseURL(const String& url, String& host, i32& port, bool& isHttps)
{
    isHttps = url.FindFirst("https", 0, kInvalidIndex, false) == 0;
    u32 start = url.FindFirst("://");
    start = start == kInvalidIndex ? 0 : start + 3;
    u32 end = url.FindFirst("/", start);
    bool noPath = end == kInvalidIndex;
    if (noPath)
        end = url.GetCharacterCount();
    u32 colon = url.FindFirst(":", start, end);
    host.Empty();
    if (colon != kInvalidIndex) {
        host.AppendBytes(colon - start, url.GetBuffer() + start);
        port = std::atoi(url.GetBuffer() + colon + 1);
    } else {
        host.AppendBytes(end - start, url.GetBuffer() + start);
        port = isHttps ? 443 : 80;
    }
    return noPath;
}

EngineCore::String NetworkManager::ResolveURL(const String& url, const String& base) const
{
    if (url.FindFirst("://") != kInvalidIndex)
        return url;
    const String* from = &base;
    if (base.IsEmpty()) {
        if (httpConnectionManager == nullptr || httpConnectionManager->GetSourcePage().IsEmpty())
            return url;
        from = &httpConnectionManager->GetSourcePage();
    }
    String result;
    if (url.GetCharacterCount() > 0 && url[0] == '/') {
        u32 cut = from->GetCharacterCount() > 10 ? from->FindFirst("/", 10) : kInvalidIndex;
        result.AppendBytes(cut == kInvalidIndex ? from->GetCharacterCount() : cut, from->GetBuffer());
    } else {
        result = *from;
    }
    return result.Append(url);
}

void NetworkManager::SetSourcePage(const String& url)
{
    if (httpConnectionManager == nullptr || !httpConnectionManager->GetSourcePage().IsEmpty() ||
        url.FindFirst("http://", 0, kInvalidIndex, false) == kInvalidIndex)
        return;
    u32 slash = url.FindLast("/");
    String page;
    page.AppendBytes(slash == kInvalidIndex ? url.GetCharacterCount() : slash + 1, url.GetBuffer());
    httpConnectionManager->SetSourcePage(page);
    sourcePage = page;
    Log::MessageF(0, "change Source Page to %s ", page.GetBuffer());
}

void NetworkManager::BuildHostName(const String& name, String& host, i32& port)
{
    u32 colon = name.FindFirst(":");
    if (colon == kInvalidIndex) {
        host = name;
        port = static_cast<i32>(kDefaultServerPort);
        return;
    }
    host.Empty();
    host.AppendBytes(colon, name.GetBuffer());
    port = std::atoi(name.GetBuffer() + colon + 1);
}

EngineCore::String NetworkManager::GetLocalHostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return String();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0)
        return String();
    String result(name);
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        const in_addr& address = reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr;
        u32 value = ntohl(address.s_addr);
        bool isPrivate = (value >> 24) == 10 || (value >> 20) == 0xAC1 || (value >> 16) == 0xC0A8;
        char text[INET_ADDRSTRLEN];
        if (isPrivate && inet_ntop(AF_INET, &address, text, sizeof text) != nullptr)
            result = text;
    }
    freeaddrinfo(found);
    return result;
}

bool NetworkManager::OnOpenURL(const String& url, const String& target, void* manager)
{
    NetworkManager* self = static_cast<NetworkManager*>(manager);
    if (self == nullptr || self->httpConnectionManager == nullptr)
        return false;
    self->httpConnectionManager->OpenURL(url, target);
    return true;
}

void NetworkManager::OnCreateServer(u32, void*)
{
    // Servers belong to the multiplayer connection manager, which this client does not carry yet.
}

void NetworkManager::OnSearchForServers(u32, void*)
{
}

void NetworkManager::OnAuthenticate(const String& url, const String& login, const String& password, void* manager)
{
    NetworkManager* self = static_cast<NetworkManager*>(manager);
    if (self == nullptr || self->httpConnectionManager == nullptr)
        return;
    NetworkEnvironment* environment = self->environment;
    environment->targetServerId = environment->serverStatus = 0;
    environment->targetSessionId = environment->sessionStatus = 0;
    environment->servers.RemoveAll(true);
    Kernel::ServerTable* table = self->kernel != nullptr ? self->kernel->GetServerTable() : nullptr;
    if (table != nullptr)
        table->servers.RemoveAll(true);
    String target = url;
    ServerInfos* record = environment->GetAuthenticationServer();
    if (target.IsEmpty() && record != nullptr)
        target = record->host;
    if (target.IsEmpty())
        return;
    if (record == nullptr) {
        environment->authenticationServerKey = Crc32::ComputeString(target.GetBuffer(), 0);
        record = environment->GetAuthenticationServer();
        record->host = target;
    }
    environment->networkStatus = 1;
    String cookie = record->session;
    HTTPConnectionManager* http = self->httpConnectionManager;
    http->AddPostField("LOGIN", login, 0);
    http->AddPostField("PWD", password, 0);
    http->CreatePostRequest(target, cookie, MessageParser_HTTP::GetNetworkEnvironmentCallback(), nullptr, self);
}

void NetworkManager::OnDisconnect(void* manager)
{
    NetworkManager* self = static_cast<NetworkManager*>(manager);
    if (self == nullptr || self->environment == nullptr)
        return;
    NetworkEnvironment* environment = self->environment;
    environment->sessionStatus = environment->environmentServerKey = environment->dataServerKey = 0;
    environment->networkStatus = environment->targetServerId = environment->serverStatus = 0;
    environment->hosts.RemoveAll(true);
    environment->servers.RemoveAll(true);
    Kernel::ServerTable* table = self->kernel != nullptr ? self->kernel->GetServerTable() : nullptr;
    if (table != nullptr) {
        table->servers.RemoveAll(true);
        table->environmentURL.Empty();
    }
    self->SynchroniseServerTable();
}

} // namespace Corvane::ClientCore
