/* Writes the whole X screen as a binary PPM picture: the captures of
 * tools/screenshots.sh, quick enough to take several in the few frames the
 * winner's banner is on screen (ImageMagick's import takes seconds on a busy
 * machine). Usage: grab OUT.ppm (the screen of $DISPLAY). */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>

/* The position of the lowest set bit of a colour mask. */
static int Shift(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: grab OUT.ppm\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "grab: cannot open the display\n");
    return 1;
  }
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height,
                            AllPlanes, ZPixmap);
  if (!image) {
    fprintf(stderr, "grab: cannot read the screen\n");
    return 1;
  }
  FILE* out = fopen(argv[1], "wb");
  if (!out) {
    fprintf(stderr, "grab: cannot write %s\n", argv[1]);
    return 1;
  }
  const int rs = Shift(image->red_mask), gs = Shift(image->green_mask), bs = Shift(image->blue_mask);
  fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const unsigned char rgb[3] = {(unsigned char)((p & image->red_mask) >> rs),
                                    (unsigned char)((p & image->green_mask) >> gs),
                                    (unsigned char)((p & image->blue_mask) >> bs)};
      fwrite(rgb, 1, 3, out);
    }
  const int failed = fclose(out) != 0;
  XDestroyImage(image);
  XCloseDisplay(display);
  return failed;
}
