/*
 * Postings pass through a gate that FlushNotifications opens on its second call. While it is
 * closed, PostNotification stores the name and its parameters at the same index of two parallel
 * vectors; once it is open, postings go straight to Deliver, which calls the matching observers.
 */
#include "Shell/NotificationCenter.h"

#include "Shell/ClientBridge.h"

NotificationCenter& NotificationCenter::Shared()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::AddObserver(const std::string& name, Observer observer)
{
    observers.emplace_back(name, std::move(observer));
}

void NotificationCenter::PostNotification(const std::string& name, std::optional<Parameters> parameters)
{
    if (flushed) {
        Deliver(name, parameters);
        return;
    }
    // Both vectors are erased at the same index, or names would pair with the wrong parameters.
    // With A, B queued, posting A again leaves B, A.
    for (std::size_t i = 0; i < notificationQueue.size(); ++i) {
        if (notificationQueue[i] == name) {
            notificationQueue.erase(notificationQueue.begin() + static_cast<std::ptrdiff_t>(i));
            paramsQueue.erase(paramsQueue.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    notificationQueue.push_back(name);
    paramsQueue.push_back(std::move(parameters));
}

void NotificationCenter::FlushNotifications()
{
    if (flushed)
        return;
    if (++frameCount < 2)
        return;
    ClientBridge_Log("K7ZEngine_NotificationCenter flushNotifications");
    // Set before the drain, so a name posted by an observer during it is delivered at once, ahead
    // of those still queued.
    flushed = true;
    while (!notificationQueue.empty()) {
        // Copied, since erasing the front would invalidate a reference.
        const std::string name = notificationQueue.front();
        const std::optional<Parameters> parameters = paramsQueue.front();
        notificationQueue.erase(notificationQueue.begin());
        paramsQueue.erase(paramsQueue.begin());
        Deliver(name, parameters);
    }
}

void NotificationCenter::Reset()
{
    flushed = false;
    frameCount = 0;
    notificationQueue.clear();
    paramsQueue.clear();
    observers.clear();
}

void NotificationCenter::Deliver(const std::string& name, const std::optional<Parameters>& parameters)
{
    // An observer may add observers: walk a copy.
    const auto current = observers;
    for (const auto& [observed, observer] : current)
        if (observed.empty() || observed == name)
            observer(name, parameters ? &*parameters : nullptr);
}
