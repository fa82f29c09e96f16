#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The application's life-cycle notifications. Until the frame loop's second tick they are held
// back, each name at most once (a second posting replaces the first's parameters and moves the
// name to the end); that tick delivers them in order, and every later posting is delivered at
// once. Observers in the process receive the name and the parameters (null when none).
class NotificationCenter {
public:
    using Parameters = std::map<std::string, std::string>;
    using Observer = std::function<void(const std::string& name, const Parameters* parameters)>;

    static NotificationCenter& Shared();

    // Observes one name, or every name when it is empty.
    void AddObserver(const std::string& name, Observer observer);
    void PostNotification(const std::string& name, std::optional<Parameters> parameters);
    // Once per frame-loop tick.
    void FlushNotifications();
    bool IsFlushed() const { return flushed; }
    // Back to holding, without observers or queued names (tests).
    void Reset();

private:
    void Deliver(const std::string& name, const std::optional<Parameters>& parameters);

    bool flushed = false;
    int frameCount = 0;
    std::vector<std::string> notificationQueue;
    std::vector<std::optional<Parameters>> paramsQueue;
    std::vector<std::pair<std::string, Observer>> observers;
};
