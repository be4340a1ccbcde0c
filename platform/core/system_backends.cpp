/*
 * Fills a BackendFactory with the platform's own functions; nothing is created or started here,
 * since the entries are only stored for later calls.
 */
#include "platform_core.h"

namespace platform {

BackendFactory systemBackends() {
    BackendFactory factory;
    factory.windowOs = createWindowOsBackend;
    factory.headlessOs = createHeadlessOsBackend;
    factory.nativeGpu = createNativeGpuDevice;
    factory.nullGpu = createNullGpuDevice;
    // One hook covers both directions: true starts the watch, false ends it.
    factory.watchStopRequests = [](bool watch) { watch ? watchStopRequests() : unwatchStopRequests(); };
    factory.stopRequested = stopRequested;
    factory.environmentNames = environmentNames;
    factory.yieldBetweenFrames = yieldBetweenFrames;
    factory.startNotes = startNotes;
    return factory;
}

}  // namespace platform
