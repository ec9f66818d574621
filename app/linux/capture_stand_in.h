#pragma once

class PluginRegistrar;

// The capture plug-in (AurivoxPlugin, in libaurivox.so) brings the sound server's client and the sound file,
// resampling and FFmpeg libraries, some forty in all, which a start that records nothing should not load. Until
// the capture is first used, a stand-in answers its three channels: the first message on any of them loads the
// library beside the program's, lets it register the real plug-in in the stand-in's place, and hands the message
// on to it. When the library cannot be loaded, the message is answered as one that nobody handles, as though
// the program had no capture plug-in, and the next message tries again.
namespace capture_stand_in {

void registerWith(PluginRegistrar& registrar);

} // namespace capture_stand_in
