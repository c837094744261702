// SPDX-License-Identifier: GPL-3.0-or-later
// The two-machine game on top of the link (net.h) and the recording's stream
// (recording.h). The hosting machine runs its game as a one-machine game behind a layer
// that merges the joining machine's keys and joystick into its snapshots as player 2's;
// what its game reads is recorded into the link. The joining machine replays that stream
// as it arrives and sends its own keys at every step.
//
// A step is one turn of the game's event processing (each DoEvents: once a frame in play,
// once a turn in a pause or the statistics wait). On the headless host the pair is in
// lock-step: the host's step N takes the joiner's input of its step N - 2, waiting for it,
// so the same two scripts give the same game every time. On the SDL host the host never
// waits: it takes the newest input it has.
#pragma once

#include "host.h"
#include "options.h"

#include <cstdint>
#include <string>

namespace recording {
class Sink;
class Source;
}  // namespace recording

namespace netgame {

// The exact messages of a two-machine game's ends.
constexpr const char* kOtherLeft = "The other player has left.";
std::string NoLongerMatch(int64_t frame);  // "The games no longer match (frame N)."

// ---- The hosting machine ----

// Listens for the joiner (before the game starts). The headless host waits for it here,
// for at most 30 s; false with a message when it cannot host or nobody came.
bool StartHosting(const Options& options, const std::string& header, std::string& error);
// The layer between the recording layer and the real host.
const host::Host& HostLayer(const host::Host& inner, bool lockStep);
// Where the recording's bytes go to reach the joiner.
recording::Sink& LinkSink();

// ---- The joining machine ----

// Connects and is let in (before the game starts); false with a message for the player.
bool StartJoining(const Options& options, const std::string& header, std::string& error);
// Where the replay's bytes come from: the link, blocking until they come.
recording::Source& LinkSource();
// The layer around the replay host: at every step it reads this machine's own input from
// `local` (the real host: its keyboard, joystick, or headless script) and sends it.
const host::Host& JoinerLayer(const host::Host& replay, const host::Host& local);

// ---- Both ----

bool Active();
bool Hosting();
bool Joining();
// After the frame loop's `frame`-th flip: every 60 frames the world is hashed; the host
// sends its hash, the joiner compares and stops at once on a mismatch.
void FrameShown(int64_t frame, uint64_t worldHash);
// The game has ended on this machine with `status`: says goodbye, and on the joining machine
// says why the game ended when it was the host's doing.
void End(int status);

}  // namespace netgame
