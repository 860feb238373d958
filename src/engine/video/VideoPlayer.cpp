/*
 * Turns a video file into a texture that changes as time passes, calling FFmpeg through function
 * pointers looked up at run time. Play() builds a new Decoder, whose Open() sets up the reader,
 * codec, scaler and buffers that the later steps rely on. Each Update() then advances the clock,
 * and DecodeUntil() pulls pictures with Next() and makes textures of the due ones with Convert().
 * One decoded picture may wait in the decoder between updates until its time comes. At the end of
 * the file the player raises its event, then rewinds or stops playing.
 */
#include "engine/video/VideoPlayer.h"

#include "engine/core/Console.h"
#include "engine/core/SharedLibrary.h"
#include "engine/core/Time.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <vector>

namespace engine {
namespace {

// The FFmpeg functions the player calls, opened from the libraries on first use so that a process that
// plays no video does not load them.
#define SANDBASH_AV_FUNCTIONS(X)                                                                            \
  X(avutil, av_frame_alloc) X(avutil, av_frame_free) X(avutil, av_strerror)                                 \
  X(avcodec, av_packet_alloc) X(avcodec, av_packet_free) X(avcodec, av_packet_unref)                        \
  X(avcodec, avcodec_alloc_context3) X(avcodec, avcodec_flush_buffers) X(avcodec, avcodec_free_context)     \
  X(avcodec, avcodec_open2) X(avcodec, avcodec_parameters_to_context) X(avcodec, avcodec_receive_frame)     \
  X(avcodec, avcodec_send_packet) X(avformat, av_find_best_stream) X(avformat, av_read_frame)               \
  X(avformat, av_seek_frame) X(avformat, avformat_close_input) X(avformat, avformat_find_stream_info)       \
  X(avformat, avformat_open_input) X(swscale, sws_getContext) X(swscale, sws_scale)                         \
  X(swscale, sws_freeContext) X(swscale, sws_isSupportedInput) X(avutil, av_dict_set) X(avutil, av_dict_free) \
  X(avformat, av_find_input_format)

struct AvLibraries {
// Each pointer takes its type from the FFmpeg header, so calls through the table are checked like
// direct ones. A function missing from the list above cannot be called through it.
#define SANDBASH_AV_POINTER(lib, name) decltype(&::name) name = nullptr;
  SANDBASH_AV_FUNCTIONS(SANDBASH_AV_POINTER)
#undef SANDBASH_AV_POINTER
  bool loaded = false;
  std::string error;  // why they could not be opened
};

// Returns at the first library or function that cannot be found, with `loaded` still false and the
// reason in `error`.
AvLibraries OpenAvLibraries() {
  AvLibraries av;
  // The versions built against.
  struct Library {
    const char* file;
    void* handle;
  };
  Library avutil{"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), nullptr};
  Library swscale{"libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR), nullptr};
  Library avcodec{"libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), nullptr};
  Library avformat{"libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), nullptr};
  const std::string what = "the video library";
  // avutil goes first and avformat last because the later libraries depend on the earlier ones.
  for (Library* l : {&avutil, &swscale, &avcodec, &avformat})
    if (!(l->handle = OpenSharedLibrary(l->file, what, av.error))) return av;
// The list's first argument is pasted as a variable name, so the four locals above must be called
// exactly what the list calls them.
#define SANDBASH_AV_LOOKUP(lib, name) \
  if (!FindSharedFunction(lib.handle, lib.file, #name, what, av.name, av.error)) return av;
  SANDBASH_AV_FUNCTIONS(SANDBASH_AV_LOOKUP)
#undef SANDBASH_AV_LOOKUP
  av.loaded = true;
  return av;
}

// The libraries are opened once per process. A failure is kept too, so later calls report the same
// error without another try.
const AvLibraries& Av() {
  static const AvLibraries av = OpenAvLibraries();
  return av;
}

// Videos are MP4/MOV files on this machine and nothing else: the input is read by that demuxer alone
// (never guessed, so a playlist or a concatenation list with a video's name is no video) through the
// local file protocol alone (nothing it names can make the library open other files or addresses).
constexpr const char* kDemuxer = "mov";
constexpr const char* kDemuxerNames = "mov,mp4,m4a,3gp,3g2,mj2";
constexpr const char* kProtocols = "file";

}  // namespace

// Owns everything FFmpeg allocates for one open file. The pointers start null so that the
// destructor can run after Open() has failed at any step.
struct VideoPlayer::Decoder {
  const AvLibraries& av = Av();
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int stream = -1;
  int width = 0, height = 0;  // of the texture
  // What the scaler was made for: a stream may change its picture size or format part-way.
  int sourceWidth = 0, sourceHeight = 0;
  int sourceFormat = AV_PIX_FMT_NONE;
  double timeBase = 0;
  double nextPts = 0;  // seconds of the frame decoded but not yet shown
  // True while `frame` holds a picture that is not due yet. Next() must not run then, as it would
  // overwrite that picture.
  bool pending = false;
  bool ended = false;
  std::vector<std::uint8_t> rgba;

  // These FFmpeg calls accept null objects, so a half-opened decoder needs no special case.
  ~Decoder() {
    if (!av.loaded) return;  // nothing was opened
    av.av_packet_free(&packet);
    av.av_frame_free(&frame);
    av.sws_freeContext(scaler);
    av.avcodec_free_context(&codec);
    av.avformat_close_input(&format);
  }

  std::string AvError(int code) const {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av.av_strerror(code, text, sizeof text);
    return text;
  }

  bool Open(const std::string& path, std::string& error) {
    if (!av.loaded) {
      error = "cannot open '" + path + "': " + av.error;
      return false;
    }
    const AVInputFormat* demuxer = av.av_find_input_format(kDemuxer);
    if (!demuxer) {
      error = "cannot open '" + path + "': this video library has no MP4/MOV reader";
      return false;
    }
    AVDictionary* options = nullptr;
    av.av_dict_set(&options, "format_whitelist", kDemuxerNames, 0);
    av.av_dict_set(&options, "protocol_whitelist", kProtocols, 0);
    av.av_dict_set(&options, "enable_drefs", "0", 0);  // no media kept in files the video points to
    const int r = av.avformat_open_input(&format, path.c_str(), demuxer, &options);
    // Opening takes the options it recognises out of the dictionary and leaves the rest, so it is
    // freed on success and failure alike.
    av.av_dict_free(&options);
    if (r < 0) {
      error = "cannot open '" + path + "' as a local MP4/MOV video (only those are played): " + AvError(r);
      return false;
    }
    if (int r = av.avformat_find_stream_info(format, nullptr); r < 0) {
      error = "'" + path + "' has no readable streams: " + AvError(r);
      return false;
    }
    const AVCodec* decoder = nullptr;
    stream = av.av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder) {
      error = "'" + path + "' has no video stream";
      return false;
    }
    codec = av.avcodec_alloc_context3(decoder);
    av.avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
    if (int r = av.avcodec_open2(codec, decoder, nullptr); r < 0) {
      error = "cannot decode '" + path + "': " + AvError(r);
      return false;
    }
    if (codec->width <= 0 || codec->height <= 0) {
      error = "'" + path + "' has no picture size";
      return false;
    }
    // Shrinks by the longer side and never enlarges: 2048x1000 gives scale 0.5 and a 1024x500
    // texture, while 640x360 stays as it is. The lower bound of 1 matters for extreme shapes:
    // 4096x2 would otherwise get a height of 0.
    const double scale = std::min(1.0, static_cast<double>(kMaxSide) / std::max(codec->width, codec->height));
    width = std::max(1, static_cast<int>(codec->width * scale));
    height = std::max(1, static_cast<int>(codec->height * scale));
    // Made before the first picture so that an unsupported format fails Play() instead of leaving
    // a video that runs without pictures.
    if (!UseScaler(codec->width, codec->height, codec->pix_fmt)) {
      error = "cannot convert the pictures of '" + path + "' (their pixel format is unknown or not supported)";
      return false;
    }
    // Seconds per timestamp unit: with a time base of 1/12800, timestamp 25600 is at 2 seconds.
    timeBase = av_q2d(format->streams[stream]->time_base);
    frame = av.av_frame_alloc();
    packet = av.av_packet_alloc();
    rgba.resize(static_cast<std::size_t>(width) * height * 4);
    return true;
  }

  // Decodes the next picture into `frame`; false at the end.
  bool Next() {
    // Asks the codec for a picture first and feeds it a packet only when it wants more input,
    // since one packet may yield no picture or several.
    for (;;) {
      const int r = av.avcodec_receive_frame(codec, frame);
      if (r == 0) {
        const std::int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : 0;
        nextPts = static_cast<double>(pts) * timeBase;
        return true;
      }
      if (r == AVERROR_EOF) return false;
      if (r != AVERROR(EAGAIN)) return false;
      const int read = av.av_read_frame(format, packet);
      if (read < 0) {
        // The codec may still hold pictures after the last packet. The null packet makes it hand
        // them out, after which it reports the end of the stream.
        av.avcodec_send_packet(codec, nullptr);  // drain
        continue;
      }
      if (packet->stream_index == stream) av.avcodec_send_packet(codec, packet);
      // Packets of other streams are released too, since each read puts a new reference into
      // `packet`.
      av.av_packet_unref(packet);
    }
  }

  // A scaler from pictures of this size and format to the texture; false when there can be none.
  bool UseScaler(int w, int h, int pixelFormat) {
    if (scaler && w == sourceWidth && h == sourceHeight && pixelFormat == sourceFormat) return true;
    // The old scaler goes first, so a refused format leaves none behind and the next picture tries
    // again.
    av.sws_freeContext(scaler);
    scaler = nullptr;
    const auto f = static_cast<AVPixelFormat>(pixelFormat);
    if (w <= 0 || h <= 0 || pixelFormat < 0 || av.sws_isSupportedInput(f) <= 0) return false;
    scaler = av.sws_getContext(w, h, f, width, height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    sourceWidth = w;
    sourceHeight = h;
    sourceFormat = pixelFormat;
    return scaler != nullptr;
  }

  // The decoded picture as a texture; null when it cannot be converted (the last picture stays shown).
  std::shared_ptr<Texture2D> Convert() {
    if (!UseScaler(frame->width, frame->height, frame->format)) return nullptr;
    // RGBA is packed into a single plane, so only the first entry is used, with 4 bytes per pixel:
    // a width of 1024 gives rows of 4096 bytes.
    std::uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
    int strides[4] = {width * 4, 0, 0, 0};
    av.sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    return std::make_shared<Texture2D>(width, height, rgba);
  }

  void Rewind() {
    av.av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
    // A drained codec takes no more packets until it is flushed, and the flush also drops pictures
    // left from before the seek.
    av.avcodec_flush_buffers(codec);
    pending = false;
    ended = false;
  }
};

// Defined here because destroying `decoder_` needs the complete Decoder type.
VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::Reflect(TypeBuilder<VideoPlayer>& t) {
  t.Base<Component>();
  t.Field("url", &VideoPlayer::url);
  t.Field("isLooping", &VideoPlayer::isLooping);
  t.Field("playOnAwake", &VideoPlayer::playOnAwake);
}

void VideoPlayer::Awake() {
  if (playOnAwake && !url.empty()) Play();
}

double VideoPlayer::length() const {
  // An unknown duration is a negative value in FFmpeg, so this test covers it. Known ones are in
  // microseconds: 2500000 gives 2.5.
  if (!decoder_ || !decoder_->format || decoder_->format->duration <= 0) return 0;
  return static_cast<double>(decoder_->format->duration) / AV_TIME_BASE;
}

bool VideoPlayer::Play() {
  decoder_ = std::make_unique<Decoder>();
  error_.clear();
  if (!decoder_->Open(url, error_)) {
    Console::Warning("VideoPlayer: " + error_);
    decoder_.reset();
    playing_ = false;
    return false;
  }
  time_ = 0;
  // Zero makes DecodeUntil() show the first picture at once, even when its timestamp is later than
  // 0.
  framesShown_ = 0;
  playing_ = true;
  DecodeUntil(0);
  return true;
}

// Closes the file but leaves the last texture and the time in place.
void VideoPlayer::Stop() {
  playing_ = false;
  decoder_.reset();
}

// Needs an open decoder. With pictures at 0, 0.04 and 0.08, a call for 0.05 on a fresh file shows
// the first two and keeps the third pending. When several are due, the last one converted stays in
// `texture_`. The call that shows the file's last picture also returns false, because it goes on
// to ask for another.
bool VideoPlayer::DecodeUntil(double seconds) {
  Decoder& d = *decoder_;
  for (;;) {
    if (!d.pending) {
      if (!d.Next()) return false;
      d.pending = true;
    }
    if (d.nextPts > seconds && framesShown_ > 0) return true;
    if (auto picture = d.Convert()) texture_ = std::move(picture);
    // Counts pictures that could not be converted as well, so a bad first picture does not make
    // the following ones appear early.
    ++framesShown_;
    d.pending = false;
  }
}

void VideoPlayer::Update() {
  if (!playing_ || !decoder_) return;
  time_ += Time::unscaledDeltaTime();
  if (DecodeUntil(time_)) return;
  loopPointReached.Invoke();
  if (!playing_ || !decoder_) return;  // a handler stopped or replaced it
  if (isLooping) {
    decoder_->Rewind();
    // The new pass starts from zero, without the time by which the old one overshot its end.
    // `framesShown_` keeps counting across passes.
    time_ = 0;
    DecodeUntil(0);
  } else {
    playing_ = false;
  }
}

void RegisterVideoTypes() { TypeRegistry::Get().RegisterComponent<VideoPlayer>("VideoPlayer"); }

}  // namespace engine
