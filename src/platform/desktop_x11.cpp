// The screen's pixels and the clipboard's picture on X11.
#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "platform/desktop.h"
#include "platform/platform.h"

// The toolkit's hidden window that owns what it copies (exported, declared for its own use only).
extern Window fl_message_window;

namespace dax {

namespace {

// The toolkit's connection to the display, opened when there is one (the toolkit's own opening
// ends the program when there is none).
bool have_display() {
  if (fl_display) return true;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  fl_open_display(d);
  return fl_display != nullptr;
}

// ---- Screen capture ----------------------------------------------------------------------------

int x_error_seen = 0;
int note_x_error(Display*, XErrorEvent*) {
  x_error_seen = 1;
  return 0;
}

// One channel of a TrueColor pixel: its mask's shift and width, scaled to 8 bits.
struct Channel {
  unsigned long mask = 0;
  int shift = 0, bits = 0;
  explicit Channel(unsigned long m) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) shift++;
    while (bits < 32 && ((m >> (shift + bits)) & 1)) bits++;
  }
  unsigned char of(unsigned long pixel) const {
    unsigned long v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<unsigned char>(v >> (bits - 8));
    unsigned long top = (1ul << bits) - 1;
    return static_cast<unsigned char>(top ? v * 255 / top : 0);
  }
};

}  // namespace

int screen_size(int* w, int* h) {
  *w = *h = 0;
  if (!have_display()) return 1;
  XWindowAttributes a;
  if (!XGetWindowAttributes(fl_display, RootWindow(fl_display, fl_screen), &a)) return 1;
  *w = a.width, *h = a.height;
  return 0;
}

int capture_screen(std::vector<unsigned char>* rgb, int* w, int* h) {
  *w = *h = 0;
  if (!have_display()) return 1;
  Display* d = fl_display;
  Window root = RootWindow(d, fl_screen);
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, root, &a) || a.width < 1 || a.height < 1) return 2;
  if (!a.visual || (a.visual->c_class != TrueColor && a.visual->c_class != DirectColor)) return 2;
  XSync(d, False);
  x_error_seen = 0;
  XErrorHandler old = XSetErrorHandler(note_x_error);
  XImage* im = XGetImage(d, root, 0, 0, static_cast<unsigned>(a.width),
                         static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  XSync(d, False);
  XSetErrorHandler(old);
  if (!im || x_error_seen) {
    if (im) XDestroyImage(im);
    return 2;
  }
  const int W = im->width, H = im->height;
  try {
    rgb->assign(static_cast<size_t>(W) * H * 3, 0);
  } catch (const std::bad_alloc&) {
    XDestroyImage(im);
    return 2;
  }
  const Channel red(a.visual->red_mask), green(a.visual->green_mask), blue(a.visual->blue_mask);
  const bool direct32 = im->bits_per_pixel == 32 && im->byte_order == LSBFirst;
  unsigned char* out = rgb->data();
  // Reading pixels from the image in memory makes no request of the server: the halves may run
  // on two threads.
  split_work(2, [&](int part) {
    const int y0 = part == 0 ? 0 : H / 2, y1 = part == 0 ? H / 2 : H;
    for (int y = y0; y < y1; y++) {
      unsigned char* o = out + static_cast<size_t>(y) * W * 3;
      const unsigned char* row =
          reinterpret_cast<unsigned char*>(im->data) + static_cast<size_t>(y) * im->bytes_per_line;
      for (int x = 0; x < W; x++, o += 3) {
        unsigned long p;
        if (direct32) {
          const unsigned char* q = row + static_cast<size_t>(x) * 4;
          p = q[0] | (q[1] << 8) | (q[2] << 16) | (static_cast<unsigned long>(q[3]) << 24);
        } else {
          p = XGetPixel(im, x, y);
        }
        o[0] = red.of(p), o[1] = green.of(p), o[2] = blue.of(p);
      }
    }
  });
  XDestroyImage(im);
  *w = W, *h = H;
  return 0;
}

// ---- Clipboard
// -----------------------------------------------------------------------------------
//
// This program answers for the CLIPBOARD selection from a window of its own, so that the picture
// reaches other programs in the formats they ask for (image/png, image/bmp), in increments when
// it is larger than one request may carry. The answers run in a system handler, ahead of the
// toolkit's own selection code, which knows only text.

namespace {

Window owner_window = 0;
std::shared_ptr<ClipboardPicture> held;  // the picture offered while this program owns CLIPBOARD
Atom a_clipboard, a_targets, a_png, a_bmp, a_incr;

// A transfer in increments: the next piece goes out when the requestor deleted the last one.
struct Transfer {
  Window requestor;
  Atom property, type;
  std::shared_ptr<ClipboardPicture> picture;  // keeps the bytes alive
  const std::vector<unsigned char>* data;
  size_t offset;
};
std::vector<Transfer> transfers;

size_t piece_size() {
  long words = XExtendedMaxRequestSize(fl_display);
  if (words <= 0) words = XMaxRequestSize(fl_display);
  long bytes = words * 4 - 1024;
  return static_cast<size_t>(std::max(4096l, std::min(bytes, 262144l)));
}

void add_property_events(Window w) {
  XWindowAttributes a;
  long mask = 0;
  if (XGetWindowAttributes(fl_display, w, &a)) mask = a.your_event_mask;
  XSelectInput(fl_display, w, mask | PropertyChangeMask);
}

void answer_request(const XSelectionRequestEvent& r) {
  XSelectionEvent n;
  memset(&n, 0, sizeof n);
  n.type = SelectionNotify;
  n.display = r.display;
  n.requestor = r.requestor;
  n.selection = r.selection;
  n.target = r.target;
  n.time = r.time;
  n.property = r.property != None ? r.property : r.target;
  std::shared_ptr<ClipboardPicture> pic = held;
  if (!pic || r.selection != a_clipboard) {
    n.property = None;
  } else if (r.target == a_targets) {
    Atom list[3] = {a_targets, a_png, a_bmp};
    XChangeProperty(fl_display, r.requestor, n.property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(list), 3);
  } else if (r.target == a_png || r.target == a_bmp) {
    const std::vector<unsigned char>* data = r.target == a_png ? &pic->png : &pic->bmp;
    if (data->empty()) {
      n.property = None;
    } else if (data->size() <= piece_size()) {
      XChangeProperty(fl_display, r.requestor, n.property, r.target, 8, PropModeReplace,
                      data->data(), static_cast<int>(data->size()));
    } else {
      add_property_events(r.requestor);
      long total = static_cast<long>(std::min<size_t>(data->size(), 0x7fffffff));
      XChangeProperty(fl_display, r.requestor, n.property, a_incr, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&total), 1);
      // A requestor that went away leaves its transfer behind: the oldest go first.
      if (transfers.size() >= 16) transfers.erase(transfers.begin());
      transfers.push_back({r.requestor, n.property, r.target, pic, data, 0});
    }
  } else {
    n.property = None;
  }
  XSendEvent(fl_display, r.requestor, False, 0, reinterpret_cast<XEvent*>(&n));
  XFlush(fl_display);
}

// The requestor deleted the property: the next piece, and an empty one at the end.
bool next_piece(const XPropertyEvent& p) {
  for (size_t i = 0; i < transfers.size(); i++) {
    Transfer& t = transfers[i];
    if (t.requestor != p.window || t.property != p.atom) continue;
    size_t n = std::min(piece_size(), t.data->size() - t.offset);
    XChangeProperty(fl_display, t.requestor, t.property, t.type, 8, PropModeReplace,
                    t.data->data() + t.offset, static_cast<int>(n));
    XFlush(fl_display);
    t.offset += n;
    if (n == 0) transfers.erase(transfers.begin() + static_cast<long>(i));
    return true;
  }
  return false;
}

int clipboard_events(void* event, void*) {
  const XEvent* e = static_cast<const XEvent*>(event);
  switch (e->type) {
    case SelectionRequest:
      if (e->xselectionrequest.owner != owner_window) return 0;
      answer_request(e->xselectionrequest);
      return 1;
    case SelectionClear:
      if (e->xselectionclear.window != owner_window) return 0;
      if (e->xselectionclear.selection == a_clipboard) held.reset();
      return 1;
    case PropertyNotify:
      if (e->xproperty.state != PropertyDelete || transfers.empty()) return 0;
      return next_piece(e->xproperty) ? 1 : 0;
    default:
      return 0;
  }
}

void put_le(std::vector<unsigned char>& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; i++)
    b[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

std::vector<unsigned char> bmp_of_rgb(const unsigned char* rgb, int w, int h) {
  if (w < 1 || h < 1) return {};
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
  const size_t pixels = stride * static_cast<size_t>(h);
  if (pixels + 54 > 0xffffffffu) return {};
  std::vector<unsigned char> b(54 + pixels, 0);
  b[0] = 'B', b[1] = 'M';
  put_le(b, 2, static_cast<uint32_t>(b.size()), 4);
  put_le(b, 10, 54, 4);
  put_le(b, 14, 40, 4);
  put_le(b, 18, static_cast<uint32_t>(w), 4);
  put_le(b, 22, static_cast<uint32_t>(h), 4);  // positive: rows bottom to top
  put_le(b, 26, 1, 2);
  put_le(b, 28, 24, 2);
  put_le(b, 34, static_cast<uint32_t>(pixels), 4);
  for (int y = 0; y < h; y++) {
    const unsigned char* s = rgb + static_cast<size_t>(h - 1 - y) * w * 3;
    unsigned char* o = b.data() + 54 + static_cast<size_t>(y) * stride;
    for (int x = 0; x < w; x++, s += 3, o += 3) o[0] = s[2], o[1] = s[1], o[2] = s[0];
  }
  return b;
}

int clipboard_offer_picture(std::shared_ptr<ClipboardPicture> picture) {
  if (!picture || !have_display()) return 1;
  if (!owner_window) {
    a_clipboard = XInternAtom(fl_display, "CLIPBOARD", False);
    a_targets = XInternAtom(fl_display, "TARGETS", False);
    a_png = XInternAtom(fl_display, "image/png", False);
    a_bmp = XInternAtom(fl_display, "image/bmp", False);
    a_incr = XInternAtom(fl_display, "INCR", False);
    owner_window =
        XCreateSimpleWindow(fl_display, RootWindow(fl_display, fl_screen), 0, 0, 1, 1, 0, 0, 0);
    if (!owner_window) return 1;
    Fl::add_system_handler(clipboard_events, nullptr);
  }
  held = std::move(picture);
  // At the time of the event that asked for the copy; the server refuses a time earlier than
  // the clipboard's last change, and then the copy is made now.
  if (fl_event_time) XSetSelectionOwner(fl_display, a_clipboard, owner_window, fl_event_time);
  if (XGetSelectionOwner(fl_display, a_clipboard) != owner_window)
    XSetSelectionOwner(fl_display, a_clipboard, owner_window, CurrentTime);
  XFlush(fl_display);
  if (XGetSelectionOwner(fl_display, a_clipboard) != owner_window) {
    held.reset();
    return 1;
  }
  return 0;
}

std::shared_ptr<const ClipboardPicture> clipboard_own_picture() {
  if (!held || !fl_display || XGetSelectionOwner(fl_display, a_clipboard) != owner_window)
    return nullptr;
  return held;
}

int clipboard_holder() {
  if (!fl_display) return 0;
  Window owner = XGetSelectionOwner(fl_display, XInternAtom(fl_display, "CLIPBOARD", False));
  if (owner == None) return 0;
  if (owner == owner_window) return held ? 1 : 2;
  if (owner == fl_message_window || fl_find(owner)) return 2;
  return 3;
}

}  // namespace dax
