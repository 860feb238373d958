// Sound clips, sources on the engine's clock, the listener's volume and pause, and the mix rendered
// through OpenAL Soft's loopback device.
#include "support/TempDir.h"
#include "support/TestRuntime.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

#include <gtest/gtest.h>

#include <sndfile.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>

namespace {

using engine::AudioClip;
using engine::AudioListener;
using engine::AudioSource;
using engine::AudioSystem;
using engine::AudioSystemDef;

// A mono test tone with a peak of 0.5, which gives a root mean square of about 0.35; the loudness
// limits in the loopback test rest on that. Half a second at the default rate is 8000 samples.
std::shared_ptr<AudioClip> Sine(float seconds, float hz = 440, int rate = 16000) {
  std::vector<float> s(std::size_t(seconds * rate));
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = 0.5f * std::sin(2 * engine::math::kPi * hz * float(i) / rate);
  return std::make_shared<AudioClip>("sine", 1, rate, std::move(s));
}

// Root mean square of the samples from `from` up to but not including `to`. The end is cut to the
// data there is, and an empty range gives 0, the same as silence.
double Rms(const std::vector<float>& v, std::size_t from, std::size_t to) {
  to = std::min(to, v.size());
  if (to <= from) return 0;
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += double(v[i]) * v[i];
  return std::sqrt(sum / double(to - from));
}

// A runtime with the audio system in it, by default without any output. The runtime is a member
// and so exists before the constructor's body registers audio with it.
struct AudioWorld {
  explicit AudioWorld(AudioSystemDef::Output output = AudioSystemDef::Output::None) {
    engine::RegisterAudioTypes();
    engine::RegisterAudio(rt.runtime(), AudioSystemDef{.output = output});
    system = rt->GetSystem<AudioSystem>();
  }
  // Makes a new object for each call, so sources do not influence one another. The reference
  // belongs to the runtime's object and must not be used after this world is gone.
  AudioSource& Source(std::shared_ptr<AudioClip> clip) {
    auto& s = engine::GameObject::Create("Source").AddComponent<AudioSource>();
    s.clip = engine::AudioClipRef(std::move(clip));
    return s;
  }
  test_support::TestRuntime rt;  // 60 frames a second
  AudioSystem* system = nullptr;
};

TEST(AudioClipTest, DecodesTheShippedClipsAndRefusesOthers) {
  test_support::TestRuntime rt;
  std::string error;
  auto music = AudioClip::Load("Audio/Music/game", error);
  ASSERT_TRUE(music) << error;
  EXPECT_EQ(music->channels(), 1);
  EXPECT_GT(music->length(), 1.0f);
  // Compares pointers, not contents: the second load must return the very same clip.
  EXPECT_EQ(AudioClip::Load("Audio/Music/game", error), music) << "a loaded clip is shared";

  EXPECT_FALSE(AudioClip::Load("Audio/Music/none", error));
  EXPECT_NE(error.find("Audio/Music/none"), std::string::npos) << error;
  EXPECT_FALSE(AudioClip::Load("Core/config", error)) << "a resource that is not a sound";

  // Looks like a WAV file at first glance, with the RIFF and WAVE marks in place, but has no
  // format or sample data behind them. The decoder must get past the marks and still refuse it.
  const std::vector<std::uint8_t> junk = {'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E', 9, 9};
  EXPECT_FALSE(AudioClip::Decode(junk, "junk", error));
  EXPECT_NE(error.find("junk"), std::string::npos) << error;
}

// The file's samples as libsndfile reads them.
AudioClip ReadWithSndfile(const std::filesystem::path& file) {
  SF_INFO info{};
  SNDFILE* sf = sf_open(file.string().c_str(), SFM_READ, &info);
  EXPECT_TRUE(sf) << file;
  if (!sf) return AudioClip("none", 1, 1, {});
  std::vector<float> samples(std::size_t(info.frames) * std::size_t(info.channels));
  samples.resize(std::size_t(sf_readf_float(sf, samples.data(), info.frames)) * std::size_t(info.channels));
  sf_close(sf);
  return AudioClip(file.filename().string(), info.channels, info.samplerate, std::move(samples));
}

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void ExpectSameClip(const AudioClip& got, const AudioClip& want) {
  EXPECT_EQ(got.channels(), want.channels());
  EXPECT_EQ(got.frequency(), want.frequency());
  EXPECT_EQ(got.data(), want.data());
}

TEST(AudioClipTest, ReadsWavFilesAsTheSoundFileLibraryDoes) {
  // Every shipped clip (plain 16-bit PCM, read without the library).
  int shipped = 0;
  const auto audio = test_support::TestRuntime::RepositoryDataDir() / "Resources" / "Audio";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(audio)) {
    if (entry.path().extension() != ".wav") continue;
    SCOPED_TRACE(entry.path().string());
    std::string error;
    auto clip = AudioClip::Decode(FileBytes(entry.path()), entry.path().filename().string(), error);
    ASSERT_TRUE(clip) << error;
    ExpectSameClip(*clip, ReadWithSndfile(entry.path()));
    ++shipped;
  }
  EXPECT_GT(shipped, 10);

  // Written by the library in other layouts: stereo with a tag chunk of odd length before the samples,
  // and encodings that the library itself decodes (8-bit, 24-bit, float).
  test_support::TempDir dir("sandbash-wav");
  std::vector<float> stereo(2 * 3001);
  for (std::size_t i = 0; i < stereo.size(); ++i) stereo[i] = 0.9f * std::sin(0.01f * float(i * (i % 2 + 1)));
  const std::pair<const char*, int> layouts[] = {{"pcm16.wav", SF_FORMAT_PCM_16},
                                                 {"pcm8.wav", SF_FORMAT_PCM_U8},
                                                 {"pcm24.wav", SF_FORMAT_PCM_24},
                                                 {"float.wav", SF_FORMAT_FLOAT}};
  for (const auto& [name, encoding] : layouts) {
    SCOPED_TRACE(name);
    const auto file = dir / name;
    SF_INFO info{.frames = 0, .samplerate = 22050, .channels = 2, .format = SF_FORMAT_WAV | encoding};
    SNDFILE* sf = sf_open(file.string().c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(sf);
    const char title[] = "odd";  // three bytes and its end: a LIST chunk padded to an even length
    sf_set_string(sf, SF_STR_TITLE, title);
    sf_writef_float(sf, stereo.data(), sf_count_t(stereo.size() / 2));
    sf_close(sf);
    std::string error;
    auto clip = AudioClip::Decode(FileBytes(file), name, error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->data().size(), stereo.size());
    ExpectSameClip(*clip, ReadWithSndfile(file));
  }

  // Cut short inside the samples: the library reads what is there.
  auto cut = FileBytes(dir / "pcm16.wav");
  cut.resize(cut.size() - 1001);
  std::ofstream(dir / "cut.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(cut.data()), std::streamsize(cut.size()));
  std::string error;
  auto clip = AudioClip::Decode(cut, "cut", error);
  ASSERT_TRUE(clip) << error;
  ExpectSameClip(*clip, ReadWithSndfile(dir / "cut.wav"));
}

TEST(AudioSourceTest, PlaybackFollowsTheEngineClockAndPitch) {
  AudioWorld w;
  auto clip = Sine(0.5f);
  AudioSource& once = w.Source(clip);
  AudioSource& fast = w.Source(clip);
  fast.pitch = 2;
  AudioSource& looped = w.Source(clip);
  looped.loop = true;
  once.Play();
  fast.Play();
  looped.Play();
  EXPECT_TRUE(once.isPlaying());
  w.rt.Frames(20);  // 0.33 s
  EXPECT_TRUE(once.isPlaying());
  EXPECT_FALSE(fast.isPlaying()) << "twice the speed ends after 0.25 s";
  // 32 frames in all, about 0.53 s: just past the 0.5 s of the clip at normal speed, while the
  // looped source has started over.
  w.rt.Frames(12);  // 0.53 s
  EXPECT_FALSE(once.isPlaying());
  EXPECT_TRUE(looped.isPlaying());
  looped.Stop();
  EXPECT_FALSE(looped.isPlaying());

  AudioSource& empty = w.Source(nullptr);
  empty.Play();
  EXPECT_FALSE(empty.isPlaying()) << "a source without a clip plays nothing";
}

TEST(AudioSourceTest, ListenerPauseHoldsSourcesThatDoNotIgnoreIt) {
  AudioWorld w;
  auto clip = Sine(0.5f);
  AudioSource& held = w.Source(clip);
  AudioSource& ui = w.Source(clip);
  ui.ignoreListenerPause = true;
  // Paused before either source starts, so this also covers Play during a pause: the held source
  // counts as playing, but its time stays at 0.
  AudioListener::SetPause(true);
  held.Play();
  ui.Play();
  // One second, twice the clip's length, so the source that ignores the pause has certainly
  // finished.
  w.rt.Frames(60);
  EXPECT_TRUE(held.isPlaying());
  EXPECT_FLOAT_EQ(held.time(), 0);
  EXPECT_FALSE(ui.isPlaying());
  AudioListener::SetPause(false);
  w.rt.Frames(15);
  EXPECT_NEAR(held.time(), 0.25f, 1e-3f);
  // 31 frames since the pause ended, about 0.517 s. One frame more than the clip's 30 avoids a
  // check exactly at its end.
  w.rt.Frames(16);
  EXPECT_FALSE(held.isPlaying());
}

TEST(AudioSourceTest, OneShotsPlayBesideTheClipAndStopWithIt) {
  AudioWorld w;
  AudioSource& s = w.Source(Sine(1));
  s.Play();
  s.PlayOneShot(Sine(2));
  // 1.1 s lies between the clip's 1 s and the one-shot's 2 s, so only the one-shot can keep the
  // source playing, and Stop has to end that as well.
  w.rt.Frames(66);  // the clip is over, the one-shot is not
  EXPECT_TRUE(s.isPlaying());
  s.Stop();
  EXPECT_FALSE(s.isPlaying());
}

TEST(AudioLoopbackTest, RendersTheMixInStepWithTheFrames) {
  AudioWorld w(AudioSystemDef::Output::Loopback);
  ASSERT_TRUE(w.system->hasDevice()) << "OpenAL Soft's loopback device is missing";
  AudioSource& s = w.Source(Sine(2));
  s.loop = true;
  s.volume = 1;
  s.Play();
  w.rt.Frames(30);
  const std::size_t rate = std::size_t(w.system->outputRate());
  // The mix has one sample per output frame, and 30 frames at 60 a second must yield exactly half
  // the output rate.
  ASSERT_EQ(w.system->rendered().size(), rate / 2) << "half a second of frames renders half a second";
  // The measurement starts 0.1 s into the stretch, as do the ones below, so the change at its
  // beginning does not count.
  const double playing = Rms(w.system->rendered(), rate / 10, rate / 2);
  EXPECT_GT(playing, 0.2);

  AudioListener::SetVolume(0.25f);
  w.rt.Frames(30);
  const double quieter = Rms(w.system->rendered(), rate * 6 / 10, rate);
  // Compared as a ratio to the earlier loudness, so the tone's own level cancels out and only the
  // listener's volume is left.
  EXPECT_NEAR(quieter / playing, 0.25, 0.05);

  AudioListener::SetVolume(1);
  AudioListener::SetPause(true);
  w.rt.Frames(30);
  EXPECT_LT(Rms(w.system->rendered(), rate * 11 / 10, rate * 3 / 2), 1e-3) << "a paused listener is silent";
  // Set while the source is already held by the pause; it must be heard again without another
  // Play.
  s.ignoreListenerPause = true;
  w.rt.Frames(30);
  EXPECT_GT(Rms(w.system->rendered(), rate * 16 / 10, rate * 2), 0.2);

  const auto file = w.rt.temp().path() / "mix.wav";
  std::string error;
  ASSERT_TRUE(w.system->WriteRenderedWav(file, error)) << error;
  SF_INFO info{};
  SNDFILE* sf = sf_open(file.string().c_str(), SFM_READ, &info);
  ASSERT_TRUE(sf);
  EXPECT_EQ(info.frames, sf_count_t(w.system->rendered().size()));
  sf_close(sf);
}

// An application covered by something of the device, or paused with its time standing still, holds every
// source, those that ignore the listener's pause too, on the clock and on the device: the mix goes silent,
// and each voice goes on from where it was (not from its start) when that ends; a one-shot asked for
// meanwhile waits.
TEST(AudioLoopbackTest, ACoveredOrPausedApplicationHoldsEverySourceWhereItWas) {
  const std::pair<const char*, void (*)(bool)> holds[] = {
      {"covered", [](bool on) { AudioListener::SetApplicationCovered(on); }},
      {"paused", [](bool on) { engine::Time::SetApplicationPaused(on); }},
  };
  for (const auto& [name, hold] : holds) {
    SCOPED_TRACE(name);
    AudioWorld w(AudioSystemDef::Output::Loopback);
    ASSERT_TRUE(w.system->hasDevice()) << "OpenAL Soft's loopback device is missing";
    const int rate = 16000;
    std::vector<float> loudThenQuiet(rate);  // half a second of sound, then half a second of silence
    for (int i = 0; i < rate / 2; ++i)
      loudThenQuiet[std::size_t(i)] = 0.5f * std::sin(2 * engine::math::kPi * 440 * float(i) / rate);
    AudioSource& voice = w.Source(std::make_shared<AudioClip>("half", 1, rate, std::move(loudThenQuiet)));
    AudioSource& music = w.Source(Sine(2));
    music.loop = true;
    music.ignoreListenerPause = true;
    music.volume = 0;  // kept out of the mix: only its clock is looked at
    voice.Play();
    music.Play();
    w.rt.Frames(15);  // a quarter of a second in
    const std::size_t out = std::size_t(w.system->outputRate());
    EXPECT_GT(Rms(w.system->rendered(), out / 20, out / 4), 0.2);

    hold(true);
    voice.PlayOneShot(Sine(0.1f), 1);
    w.rt.Frames(30);
    EXPECT_NEAR(voice.time(), 0.25f, 1e-3f);
    EXPECT_NEAR(music.time(), 0.25f, 1e-3f) << "ignoring the listener's pause does not ignore this one";
    EXPECT_TRUE(voice.isPlaying());
    EXPECT_LT(Rms(w.system->rendered(), out * 3 / 10, out * 3 / 4), 1e-3)
        << "the paused application is silent";

    hold(false);
    w.rt.Frames(6);  // the one-shot (0.1 s) and the clip's last quarter of a second of sound
    EXPECT_GT(Rms(w.system->rendered(), out * 3 / 4 + out / 100, out * 17 / 20), 0.2);
    w.rt.Frames(9);
    EXPECT_GT(Rms(w.system->rendered(), out * 17 / 20, out), 0.2) << "the clip goes on where it was";
    w.rt.Frames(15);
    EXPECT_LT(Rms(w.system->rendered(), out + out / 50, out * 5 / 4), 1e-3)
        << "then its silent half: had the device started it again, it would still sound";
    EXPECT_NEAR(music.time(), 0.75f, 1e-3f);
  }
}

TEST(AudioSystemTest, RunsSilentlyWithoutADevice) {
  AudioWorld w(AudioSystemDef::Output::None);
  EXPECT_FALSE(w.system->hasDevice());
  // The clip lasts 6 frames and the test runs 10, so it can only end if the engine's clock moves
  // it on without a device.
  AudioSource& s = w.Source(Sine(0.1f));
  s.Play();
  w.rt.Frames(10);
  EXPECT_FALSE(s.isPlaying());
  EXPECT_TRUE(w.system->rendered().empty());
  EXPECT_FALSE(w.rt.console.HasErrors());
}

// A machine without any sound device: OpenAL Soft reads its driver list once per process, so the check
// runs in a fresh child process.
TEST(AudioSystemTest, WithoutASoundDeviceTheGamePlaysSilently) {
  // In this style the child starts the test program anew and does not continue a copy of this
  // process, so the driver variable is set before OpenAL Soft has read its list.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit code, 0 only if all conditions hold: a warning and no
  // device, the 0.2 s clip still playing after 6 frames (0.1 s) and finished after 18 (0.3 s).
  EXPECT_EXIT(
      {
        setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
        AudioWorld w(AudioSystemDef::Output::Device);
        const bool silent = !w.system->hasDevice() && w.rt.console.Contains("no sound device");
        AudioSource& s = w.Source(Sine(0.2f));
        s.Play();
        w.rt.Frames(6);
        const bool stillPlaying = s.isPlaying();
        w.rt.Frames(12);
        std::exit(silent && stillPlaying && !s.isPlaying() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
