// NOTE: kept apart because Xlib's headers define macros (None, Bool, Status...) that clash with other code.
#include "x11_shared_images.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace platform {
namespace {

// Shows frames in an X11 window from shared-memory segments that this process writes and the X
// server reads. open() makes a separate connection, checks the window's pixel format and attaches
// one segment per image. A frame then goes round a cycle: waitIdle(), write through pixels(),
// put(), which marks the segment busy until drainEvents() sees the server's completion event.
// waitIdle() and put() do not range-check the index, and put() does not test the busy flag, so the
// caller keeps that order. close() undoes everything and leaves the object ready for another
// open().
Display* asDisplay(void* connection) { return static_cast<Display*>(connection); }

// An X error on our own connection (a segment the server cannot attach, the window gone) must not end the
// process as Xlib's default handler does; the calls below check their own results after a sync.
int errorsSeen = 0;
int countError(Display*, XErrorEvent*) {
    ++errorsSeen;
    return 0;
}

}  // namespace

bool X11SharedImages::open(std::uint32_t count, std::string* reason) {
    close();
    const std::uintptr_t window = window_;
    const std::uint32_t width = width_;
    const std::uint32_t height = height_;
    if (count == 0 || count > kMaxImages || width == 0 || height == 0) {
        *reason = "no images to share";
        return false;
    }
    Display* own = XOpenDisplay(DisplayString(asDisplay(display_)));
    if (!own) {
        *reason = "cannot open a second connection to the X server";
        return false;
    }
    // Stored before the checks below, so that close() on each failure path also closes this
    // connection.
    connection_ = own;
    int major = 0, minor = 0;
    Bool pixmaps = False;
    int opcode = 0, firstEvent = 0, firstError = 0;
    // Asked by name first: XShmQueryVersion on a server without the extension prints a warning of its own.
    if (!XQueryExtension(own, "MIT-SHM", &opcode, &firstEvent, &firstError) ||
        !XShmQueryVersion(own, &major, &minor, &pixmaps)) {
        *reason = "the X server has no MIT-SHM";
        close();
        return false;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(own, static_cast<Window>(window), &attributes)) {
        *reason = "cannot read the window's attributes";
        close();
        return false;
    }
    Visual* visual = attributes.visual;
    // These masks put blue in the lowest byte: red 200, green 120, blue 40 is 0x00C87828, stored
    // little-endian as 40, 120, 200, 0.
    if (attributes.depth != 24 || visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 ||
        visual->blue_mask != 0xff) {
        *reason = "the window's visual is not 24-bit RGB";
        close();
        return false;
    }
    // The server assigns extension event numbers at run time, so the completion type is computed
    // for this connection.
    completionEvent_ = XShmGetEventBase(own) + ShmCompletion;
    gc_ = XCreateGC(own, static_cast<Window>(window), 0, nullptr);

    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: 800 x 600 needs 1,920,000 bytes, which with 4096-byte pages
    // becomes 469 pages, or 1,921,024 bytes.
    bytes_ = (rowBytes() * height + page - 1) / page * page;
    // Xlib's error handler is process-wide, so the previous one is put back after the loop.
    XErrorHandler previous = XSetErrorHandler(countError);
    errorsSeen = 0;
    bool ok = true;
    for (std::uint32_t i = 0; i < count && ok; ++i, ++count_) {
        Segment& segment = segments_[i];
        auto* shmInfo = new XShmSegmentInfo{};
        XImage* image = XShmCreateImage(own, visual, 24, ZPixmap, nullptr, shmInfo, width, height);
        if (!image || image->bits_per_pixel != 32 || image->byte_order != LSBFirst ||
            static_cast<std::size_t>(image->bytes_per_line) != rowBytes()) {
            if (image) XDestroyImage(image);
            delete shmInfo;
            *reason = "the window's pixels are not 32-bit BGRX";
            ok = false;
            break;
        }
        segment.image = image;
        // The image carries the only lasting pointer to shmInfo; drainEvents() and close() get it
        // back from here.
        image->obdata = reinterpret_cast<char*>(shmInfo);
        segment.id = shmget(IPC_PRIVATE, bytes_, IPC_CREAT | 0600);
        segment.address = segment.id < 0 ? reinterpret_cast<void*>(-1) : shmat(segment.id, nullptr, 0);
        if (segment.address == reinterpret_cast<void*>(-1)) {
            // shmat reports failure as -1, while close() takes a non-null address as one to
            // detach.
            segment.address = nullptr;
            *reason = "cannot create a shared-memory segment";
            ok = false;
            break;
        }
        shmInfo->shmid = segment.id;
        shmInfo->shmaddr = image->data = static_cast<char*>(segment.address);
        shmInfo->readOnly = True;
        // XShmAttach only queues the request, and a refusal arrives later as an X error. XSync
        // waits until the server has handled it, so countError has run before the test and the
        // server has attached before the segment is marked for removal.
        segment.attached = XShmAttach(own, shmInfo) && (XSync(own, False), errorsSeen == 0);
        // Marked for removal at once: the segment goes when both sides have detached, even after a crash.
        shmctl(segment.id, IPC_RMID, nullptr);
        if (!segment.attached) {
            *reason = "the X server cannot attach a shared-memory segment (a remote display?)";
            ok = false;
        }
    }
    XSetErrorHandler(previous);
    if (!ok) close();
    return ok;
}

// Works on a closed or partly opened object too: with no connection and a zero count, it only
// resets fields.
void X11SharedImages::close() {
    Display* own = asDisplay(connection_);
    for (std::uint32_t i = 0; i < count_; ++i) {
        Segment& segment = segments_[i];
        auto* image = static_cast<XImage*>(segment.image);
        auto* shmInfo = image ? reinterpret_cast<XShmSegmentInfo*>(image->obdata) : nullptr;
        if (segment.attached) XShmDetach(own, shmInfo);
        if (image) {
            image->obdata = nullptr;
            image->data = nullptr;  // not XDestroyImage's to free
            XDestroyImage(image);
        }
        delete shmInfo;
        if (segment.address) shmdt(segment.address);
        if (segment.id >= 0 && !segment.attached) shmctl(segment.id, IPC_RMID, nullptr);
        segment = Segment{};
    }
    count_ = 0;
    if (own) {
        if (gc_) XFreeGC(own, static_cast<GC>(gc_));
        XSync(own, False);  // detached on the server before the memory goes
        XCloseDisplay(own);
    }
    gc_ = nullptr;
    connection_ = nullptr;
}

// With block set, waits for one completion of whichever image finishes first, then empties the
// queue without waiting. Other event types are discarded.
bool X11SharedImages::drainEvents(bool block) {
    Display* own = asDisplay(connection_);
    while (block || XPending(own) > 0) {
        XEvent event;
        XNextEvent(own, &event);
        if (event.type == completionEvent_) {
            // shmseg is the server-side id given at attach, which matches the event to its
            // segment.
            const auto& done = reinterpret_cast<const XShmCompletionEvent&>(event);
            for (std::uint32_t i = 0; i < count_; ++i)
                if (reinterpret_cast<XShmSegmentInfo*>(static_cast<XImage*>(segments_[i].image)->obdata)->shmseg ==
                    done.shmseg)
                    segments_[i].busy = false;
            block = false;
        }
    }
    return true;
}

bool X11SharedImages::waitIdle(std::uint32_t index) {
    if (!connection_) return false;
    // Takes in completions that have already arrived; the blocking calls after it repeat because
    // one may belong to another image.
    drainEvents(false);
    while (segments_[index].busy) drainEvents(true);
    return true;
}

bool X11SharedImages::put(std::uint32_t index) {
    if (!connection_) return false;
    Display* own = asDisplay(connection_);
    Segment& segment = segments_[index];
    // The final True requests the completion event; without it busy would stay set and waitIdle()
    // would never return.
    XShmPutImage(own, static_cast<Window>(window_), static_cast<GC>(gc_), static_cast<XImage*>(segment.image), 0,
                 0, 0, 0, width_, height_, True);
    segment.busy = true;
    // Sends the buffered request now, without waiting for the server to draw it.
    XFlush(own);
    return true;
}

}  // namespace platform
