#pragma once

#include <string>

// The network layer's wake-up callback: it opens (and closes, writing nothing) a connection to a
// configured host so that a sleeping network link comes up. A host name is looked up by the
// engine's resolver threads (its NameServer setting applies), at most 10 s; the connection is
// started without blocking once the address is known, and both are polled once per frame-loop
// tick: no caller ever waits on a name server or a peer. Answers: 1 when a query starts, 1 while it is in
// flight, then once its result (1 reached, 0 not), after which the next call starts a new query.
// With no host configured (the default) every call answers 0 and nothing is connected.
// Network threads may call it: its state is locked.

// "host" or "host:port" (port 80 when none is given); empty: no wake-up host.
void WakeUpWWAN_SetHost(const std::string& host);
// Marks the frame loop as the one that polls the queries; without it no query starts.
void WakeUpWWAN_CaptureRunLoop();
int WakeUpWWAN(void* userData, int value);
// Looks at the query in flight without waiting; called once per tick.
void WakeUpWWAN_Poll();
// Drops any query and forgets the captured loop and the host (tests, shutdown).
void WakeUpWWAN_Reset();
