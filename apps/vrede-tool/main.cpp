// vrede-tool: the command-line tools around the show's files. This file is
// the command line: every command's options, checks and help, parsed with
// CLI11. It is the program's only user of the parser, whose headers take
// seconds to compile in each file that includes them; the commands' work is
// in the other files of this folder (commands.h).
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/data_folder.h"
#include "host/stop_signal.h"
#include "vrede_version.h"
#include "tools/show/background_colour.h"
#include "tools/vrede-tool/commands.h"

namespace {

using namespace tools;

// Given for a first word that names no command, for too many words after help, for an error of the
// parser and for a UsageError that a command throws, so scripts can tell a mistyped line from a
// failed job, which ends with 1.
constexpr int kUsageError = 2;
// This is 128 + 2, the status shells give a program ended by SIGINT. It is returned for whichever
// stop signal stop_signal_received() reports, not for Ctrl+C alone.
constexpr int kInterrupted = 130;

// Checks a count option: a whole number of 1 or more. (An unsigned option
// would otherwise take "-1" as its largest value.)
CLI::Validator count_of_one_or_more() {
  // A CLI11 validator answers with an empty string to accept the word and with a message to refuse
  // it. The word comes by reference and could be rewritten here, but this check leaves it as typed
  // for the option's own conversion. It sets no upper limit, so an option that needs one adds a
  // second check, as --loops does.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // The word must be digits throughout, so "-1", "+5", "1.5" and an empty word are all
        // refused before they are converted to a number.
        const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        // At least one digit other than 0 must be present: "10" passes, while "0" and "000" are
        // refused. Testing the text instead of a converted number means that a very long run of
        // digits cannot overflow here.
        if (digits && text.find_first_not_of('0') != std::string::npos) return {};
        return "give a whole number of 1 or more, not " + text;
      },
      "");
}

// Checks a colour for the transparent parts of pictures.
CLI::Validator background_colour() {
  // The check runs the same parser that defines what a colour is, so the two cannot drift apart.
  // The parsed colour is dropped and the option stores the text. The message spells out the
  // accepted forms by hand and must be changed along with parse_background_colour.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (parse_background_colour(text)) return {};
        return "give black, white, grey or a colour as #RRGGBB (six hexadecimal digits), not " + text;
      },
      "");
}

// Shared by png2pcx and make-show, so that both take the same colours with the same help. The
// option keeps a reference to the string, which therefore has to live until parsing is over; both
// callers pass a field of the options object that their callback holds.
void add_background(CLI::App& app, std::string& background) {
  // option_text replaces the whole text that the help prints beside the option's name, the type
  // and the check's description included. With type_name those would still be shown.
  app.add_option("--background", background,
                 "What transparent parts of a picture show: black (the default), white, grey\n"
                 "or a colour as #RRGGBB")
      ->check(background_colour())
      ->option_text("COLOUR");
}

// Shared by the two picture converters. CLI11 fills positional words in the order they are added,
// so IN has to be added before OUT. Only IN is checked for existence, since OUT may be a file
// still to be made. The options object must outlive parsing, as both names are bound by reference.
void add_files(CLI::App& app, ConvertOptions& o, const char* in_help, const char* out_help) {
  app.add_option("IN", o.input, in_help)->required()->check(CLI::ExistingFile);
  app.add_option("OUT", o.output, out_help)->required();
}

void contact_sheet_command(CLI::App& app) {
  // The options live in a shared object because each add_option keeps a reference into it, and
  // those are written only when main parses, long after this function has returned. The callback's
  // copy of the pointer is what keeps the object alive until then. Every set-up function below
  // relies on the same arrangement, so capturing by reference or using a local struct would leave
  // the parser writing to dead storage.
  auto o = std::make_shared<ContactSheetOptions>();
  app.add_option("OUT", o->output, "The PNG to write")->required();
  // No existence check is attached, unlike DIR of the check command, so a folder that is not there
  // passes the parser and is left to make_contact_sheet.
  app.add_option("--data", o->data,
                 "Folder of the show's files (vrede.mxm, *.pcx); default: as for vrede (VREDE_DATA, ./data,\ndata/ beside vrede-tool, or where installed)")
      ->type_name("DIR");
  // Both ends of the range are allowed. The default named in the help is only text: nothing here
  // sets it, so it must be kept equal to the value in ContactSheetOptions.
  app.add_option("--columns", o->columns, "Tiles per row (default 4)")->check(CLI::Range(1, 64));
  app.footer(
      "The show runs on a fresh emulated PC without the sound card (it keeps the same time without one), "
      "and a key is pressed 2 seconds into the closing scroller. A scene begins where the music's sync value "
      "changes; its tile is the brightest frame that shows something new. Each caption gives the emulated "
      "time (the TIME of vrede --snapshot TIME=FILE), the sync value and what is shown. The same data give "
      "the same PNG, byte for byte; it appears only when complete.\n\n"
      "Example: vrede-tool contact-sheet sheet.png --data " + host::example_data_dir() + "");
  // CLI11 calls this from inside app.parse, once the command line has been read and checked.
  // Whatever the command throws therefore passes through the parser and reaches the catch clauses
  // in main.
  app.callback([o] { make_contact_sheet(*o); });
}

void export_command(CLI::App& app) {
  auto o = std::make_shared<ExportOptions>();
  const std::string about(
      "Write an MXM module as an XM song that trackers and players load, playing like the module. "
      "Sync values stay in the patterns as effect S; --cues also lists them as a cue file, so that "
      "`import` of the song with those cues gives the module back (--no-syncs leaves them out instead). What an XM has no field for "
      "(initial channel panning, pitch limits, odd 1/256-semitone transposes) is kept in a block "
      "after the sample data that only `import` reads.");
  // A missing file is not caught by the parser here, so it does not end as a wrong command line
  // with status 2; export_song is the first to meet it.
  app.add_option("MODULE", o->input, "The MXM module")->required();
  app.add_option("-o,--output", o->output, "The XM song to write")->required()->type_name("OUT.xm");
  // The pointer is kept so that --no-syncs can name this option as its opposite.
  auto* cues = app.add_option("--cues", o->cues, "Also write the sync values as a cue file (ORDER:ROW VALUE per line)")
                   ->type_name("CUES.txt");
  // excludes works in both directions in CLI11, so giving the two options together is a parse
  // error whichever comes first. Without it a run could be asked to list the sync values and to
  // leave them out at once.
  app.add_flag("--no-syncs", o->no_syncs,
               "Leave the sync values out: a song for make-show to place them anew, or for cues of your own")
      ->excludes(cues);
  app.footer(about + "\n\nExample: vrede-tool export " + host::example_data_dir() +
             "/vrede.mxm -o vrede.xm --cues vrede.cues");
  app.callback([o] { export_song(*o); });
}

void import_command(CLI::App& app) {
  auto o = std::make_shared<ImportOptions>();
  // Kept apart from the one-line help in kCommands, which also has to fit the program's list of
  // commands; this longer text is joined to the example and shown in the footer of the command's
  // own help.
  const std::string about(
      "Convert a tracker song into an MXM module that the show plays: channels, order list, patterns, "
      "instruments with envelopes and auto-vibrato, and samples laid out for the card's 1 MiB. The song "
      "may be an XM (read by vrede-tool's own reader), a ProTracker MOD, a Scream Tracker S3M, an "
      "Impulse Tracker IT or any other format libxmp reads, told apart by the file's content; each "
      "format's effects are converted by that format's rules.\n"
      "What an MXM cannot hold (more than 32 channels or 128 instruments, samples beyond the card's "
      "memory, effects and volume-column values with no MXM meaning, envelopes of more than 12 points) "
      "is listed one line per kind, and nothing is written unless --lossy (or, for the samples, --fit) "
      "is given.");
  app.add_option("SONG", o->input, "The song (.xm, .mod, .s3m, .it, ...)")->required();
  app.add_option("-o,--output", o->output, "The MXM module to write")->required()->type_name("OUT.mxm");
  app.add_flag("--lossy", o->lossy, "Convert anyway, dropping or clipping what an MXM cannot hold, and say what");
  app.add_flag("--fit", o->fit,
               "Make samples too big for the card fit: 16-bit samples become 8-bit, then the largest "
               "samples are halved in rate (the transpose keeps their pitch), and say which");
  // Whole percents from 0 to 100, both ends included. The parser cannot know the song's format
  // yet, so it takes the option for an XM as well, although the help speaks of a MOD.
  app.add_option("--separation", o->separation,
                 "A MOD's stereo separation in percent: 100 (the default) plays its channels hard left and "
                 "right as the Amiga does, 50 halfway to the centre, 0 all centred")
      ->check(CLI::Range(0, 100))
      ->type_name("PERCENT");
  app.add_flag("--literal", o->literal,
               "An XM's cells as they stand: without it, cells that the player defines otherwise than the "
               "tracker (arpeggio, delayed notes, volume-column panning, key-offs without a volume envelope, "
               "envelope loops, offsets past a sample's end) are written so that the song plays as in the "
               "tracker, and each kind is said");
  // The option is called --syncs but fills the field cues. It takes the file that export writes
  // with --cues, so the line format described in the two helps must stay the same.
  app.add_option("--syncs", o->cues,
                 "A cue file: one 'ORDER:ROW VALUE' per line (decimal, as the tracker shows them; # starts "
                 "a comment); each cue puts effect S with VALUE into the first free effect cell of that row")
      ->type_name("CUES.txt");
  app.footer(about +
             "\n\nExample: vrede-tool import vrede.xm -o mine.mxm --syncs vrede.cues\n"
             "(vrede.xm and vrede.cues as the example of `vrede-tool export --help` writes them)");
  app.callback([o] { import_song(*o); });
}

void inspect_command(CLI::App& app) {
  auto o = std::make_shared<InspectOptions>();
  // The file has to exist before the callback runs, so a mistyped name ends with status 2 and the
  // parser's message, not with status 1 from the command.
  app.add_option("FILE.mxm", o->file, "The module to list, or a song the import takes (XM, MOD, S3M, IT, ...),\nimported in memory")->required()->check(CLI::ExistingFile);
  app.add_flag("-p,--patterns", o->patterns, "Also list every pattern of the order list, row by row");
  // The parser sets no upper limit, because the length of the order list is known only once the
  // module has been read. It does not exclude --patterns either, so both can reach inspect()
  // together.
  app.add_option("--order", o->order,
                 "Also list the pattern at this order position (counted from 0), instead of every pattern");
  app.footer(
      "A module the player would refuse is not listed: the message says what is wrong with it, and the "
      "exit status is 1.\n\n"
      "Example: vrede-tool inspect " + host::example_data_dir() + "/vrede.mxm --order 3");
  app.callback([o] { inspect(*o); });
}

void pcx2png_command(CLI::App& app) {
  // ConvertOptions serves both directions. This command binds just the input and output names, so
  // the fields for fitting, palette, dithering and background keep the values the struct starts
  // with.
  auto o = std::make_shared<ConvertOptions>();
  add_files(app, *o, "The PCX picture to read", "The PNG file to write (replaced if it exists)");
  app.footer(
      "The picture is decoded by the show's own reader, so a file the show would refuse is refused here with "
      "the show's message. The PNG keeps the picture's palette indices; its palette is the picture's, as "
      "the show puts it on the screen (6-bit VGA colours scaled to 8 bits).\n\n"
      "Example: vrede-tool pcx2png " + host::example_data_dir() + "/vasko.pcx vasko.png");
  app.callback([o] { pcx_to_png(*o); });
}

void png2pcx_command(CLI::App& app) {
  auto o = std::make_shared<ConvertOptions>();
  add_files(app, *o, "The picture to read: PNG, JPEG, WebP, GIF, BMP, TIFF, SVG or HEIF",
            "The PCX picture to write (replaced if it exists)");
  // Neither the picture's size nor its format is known to the parser, so a picture too large
  // without --fit gets through here and is left to png_to_pcx.
  app.add_flag("--fit", o->fit,
               "Scale the picture to fit the 320 x 200 screen as a 4:3 monitor shows it,\n"
               "keeping its shape, centred on black (the whole screen is written)");
  // The picture that lends its palette is an input too, so it is checked for existence in the same
  // way as IN. option_text keeps that check's description out of the help.
  app.add_option("--palette-of", o->palette_of,
                 "Give the picture the palette of this show picture, its colours mapped onto it\n"
                 "(for a picture the show displays in another picture's colours)")
      ->check(CLI::ExistingFile)
      ->option_text("PICTURE.pcx");
  app.add_flag("--no-dither", o->no_dither, "Map colours to the nearest palette entry, without dithering");
  add_background(app, o->background);
  app.footer(
      "A palette PNG of at most 320 x 200 without transparency keeps its palette indices and palette, and so does any other PNG "
      "of at most 256 different colours (entries in the order they first appear). Any other picture (more "
      "colours, a photo of any kind) is reduced to 256 colours with libimagequant, dithered unless --no-dither; with "
      "--palette-of its colours are mapped onto that picture's palette instead. A picture larger than "
      "320 x 200 needs --fit, which decodes it already scaled down (an SVG is drawn at the screen's size). "
      "Transparent parts are flattened onto black, or the --background colour. The show uses colours with 6 bits per "
      "component, so the lowest 2 bits of each 8-bit component are lost when it is shown.\n\n"
      "Example: vrede-tool png2pcx vasko.png vasko.pcx\n"
      "(vasko.png as the example of `vrede-tool pcx2png --help` writes it)\n"
      "A photograph for a picture the show displays in the colours of ojoj.pcx:\n"
      "  vrede-tool png2pcx --fit photo.jpg myshow/love2.pcx --palette-of myshow/ojoj.pcx");
  app.callback([o] { png_to_pcx(*o); });
}

void make_show_command(CLI::App& app) {
  auto a = std::make_shared<MakeShowArgs>();
  // Whether the folder is new, empty or made by make-show before cannot be said with a ready CLI11
  // check, so none is attached and run_make_show receives the name as typed.
  app.add_option("OUTDIR", a->out_dir,
                 "The show folder to make: a new or empty folder, or one make-show made before\n"
                 "(its files are replaced; files of your own in it are kept)")
      ->required();
  // As option_text replaces all that the help would print after the name, the parser's own mark
  // for a required option is not shown for --music and --pictures; the example in the footer shows
  // both in use.
  app.add_option("--music", a->music,
                 "The song: a tracker song (XM, MOD, S3M, IT or any other format import takes; imported, and what a "
                 "module cannot hold is dropped and said) or an MXM module")
      ->required()
      ->check(CLI::ExistingFile)
      ->option_text("SONG");
  app.add_option("--pictures", a->pictures,
                 "A folder of pictures (PNG, JPEG, WebP, GIF, BMP, TIFF, SVG, HEIF), any size, any number")
      ->required()
      ->check(CLI::ExistingDirectory)
      ->option_text("DIR");
  app.add_option("--map", a->map_file, "Lines 'SLOT FILE' that give slots their pictures by name (any of them)")
      ->check(CLI::ExistingFile)
      ->option_text("MAP.txt");
  // Optional, and checked for existence when given. It holds the same kind of lines as the file
  // that export writes, so a song's exported cues can be edited and passed in here.
  app.add_option("--cues", a->cues_file, "Where the song sets the show's sync values (a cue file)")
      ->check(CLI::ExistingFile)
      ->option_text("CUES.txt");
  app.add_flag("--no-dither", a->no_dither, "Map colours to the nearest palette entry, without dithering");
  add_background(app, a->background);
  // The pointer is kept for the opposite flag below, which excludes it.
  CLI::Option* effect = app.add_flag("--reprise-effect", a->reprise_effect,
               "Keep the original show's reprise: the spring pictures come back in the last\n"
               "scene in vasko.pcx's colours, not their own, so they look garbled there, in\n"
               "wrong colours (vasko.pcx then gets a palette all of its own)");
  // This names the default aloud. Giving it together with --reprise-effect is a parse error, and
  // giving neither leaves both fields as MakeShowArgs starts them.
  app.add_flag("--reprise-colours", a->reprise_colours,
               "The spring pictures keep their own colours in the last scene (the default)")
      ->excludes(effect);
  // The whole text is put together when the command is set up, so show_slot_table() runs for a
  // real make-show as well as for its help. main sets up just the command that was named, which
  // keeps this cost away from the others.
  app.footer(
      "Pictures are taken in file-name order, one per slot, unless --map names them; with fewer pictures "
      "than slots they are used again in the same order, and a map that names some slots leaves the rest to "
      "the folder's other pictures in order. A file that cannot be read is named and skipped, the next "
      "picture taking its place. Each is scaled to fit "
      "the 320 x 200 screen as a 4:3 monitor shows it, keeping its shape, centred on black, transparent "
      "parts flattened onto black (or --background), and reduced to "
      "256 colours; the pictures the show displays in one palette share one palette, built from all of them "
      "(libimagequant), so each looks right where it is shown. Without --cues the song's own sync "
      "values (effect S) drive the show; a song with none gets them placed, spread over its first play, and "
      "the cue file used is written into the show folder as cues.txt, to edit and build again with --cues "
      "(or place them by ear: vrede --edit-cues OUTDIR). The folder appears only when complete, with a "
      "file .made-by-make-show listing what make-show made in it.\n\n"
      "The slots, in the order the show first displays them:\n" +
      show_slot_table() +
      "\nThe spring pictures come back in the last scene, shown with vasko.pcx's palette: make-show gives "
      "vasko.pcx the palette of the picture loops, so that they look as they did (--reprise-effect keeps "
      "the original show's change of colours there instead).\n\n"
      "Example: vrede-tool make-show myshow --music song.xm --pictures photos/\n"
      "song.xm is your song and photos/ a folder of your pictures. To try it with the default "
      "song, whose sync values make-show then places anew:\n"
      "  vrede-tool export " + host::example_data_dir() + "/vrede.mxm -o song.xm --no-syncs");
  app.callback([a] { run_make_show(*a); });
}

// The exit status of a command that tells its result by it (check).
int command_status = 0;

// Unlike the other commands, this one has a result that is not a failure: a show that would stop
// is reported normally and told by the exit status.
void check_command(CLI::App& app) {
  auto a = std::make_shared<CheckArgs>();
  app.add_option("DIR", a->dir, "The show folder (vrede.mxm and the 25 pictures)")
      ->required()
      ->check(CLI::ExistingDirectory);
  app.footer(
      "Reads every file as the show does and lists what would stop it: a file missing or refused, a picture "
      "with more pixels than vasko.pcx (which sizes the show's one picture buffer). It lists the pictures "
      "that are shown in the colours of another picture, and whether their palettes agree (a warning when "
      "not). Then the show's timeline from the music: each scene with its start time and the whole show's "
      "length, or the first wait that can never end. Exit status 0 when the show will play to its end, 1 "
      "otherwise.\n\n"
      "Example: vrede-tool check " + host::example_data_dir());
  // Parsing returns no value from a callback, so the result travels through the global
  // command_status, which main returns at its end. If run_check throws instead, the catch clauses
  // in main choose the status and this one is not used.
  app.callback([a] { command_status = run_check(*a); });
}

void render_command(CLI::App& app) {
  auto o = std::make_shared<RenderOptions>();
  // There is no existence check on this file, whereas inspect, syncs and trace have one, so a
  // missing file goes past the parser and is left to render().
  app.add_option("FILE.mxm", o->file, "The module to play, or a song the import takes (XM, MOD, S3M, IT, ...),\nimported in memory")->required();
  app.add_option("-o,--output", o->output, "The sound file to write, 16-bit stereo: NAME.wav or NAME.flac")
      ->required()
      ->type_name("OUT");
  // A set of two values and not a range: 46000 lies between them and is refused.
  app.add_option("-r,--rate", o->rate, "Samples per second in the file: 44100 (default) or 48000")
      ->check(CLI::IsMember({44100, 48000}))
      ->type_name("HZ");
  // The time is taken without a check of its form here. The pointer is kept to make it exclude
  // --loops below.
  auto* seconds = app.add_option("-s,--seconds", o->seconds,
                                 "Length to render: seconds (\"90\", \"12.5\") or minutes and seconds "
                                 "(\"1:30\"); instead of --loops")
                      ->type_name("TIME");
  // The checks run in the order they are attached. The first turns away "0", "-1" and "abc" with a
  // message in plain words; the range then only has to stop numbers above kMostLoops.
  auto* loops = app.add_option("-l,--loops", o->loops,
                               "Play the song through N times (default 1): the render ends where the song "
                               "comes back, for the Nth time, to a row it has already played (after its last "
                               "order, to its restart position)")
                    ->type_name("N")
                    ->check(count_of_one_or_more())
                    // A bound far beyond any use that keeps the longest
                    // render's length (an hour a loop) within 64 bits.
                    ->check(CLI::Range(std::uint64_t{1}, kMostLoops));
  // One call is enough for both directions. The default of one loop is not set as a given option,
  // so --seconds alone does not clash with it.
  seconds->excludes(loops);
  app.footer(
      "The module plays on an emulated PC with a Gravis UltraSound, with the player's own timer, as in the "
      "show. The card makes 617400 / voices samples per second (44100 for songs of up to 14 channels); "
      "other rates are converted to the file's rate. The same module and options always give the same "
      "file. A progress line is shown when standard error is a terminal. The file appears only when it is "
      "complete. A WAV holds 4 GiB (6 h 45 min at 44100 Hz): a longer one becomes an RF64 file, the WAV form "
      "with 64-bit sizes, so that its header tells its true length; FLAC has no such limit.\n\n"
      "Example: vrede-tool render " + host::example_data_dir() + "/vrede.mxm -o vrede.flac --loops 2");
  app.callback([o] { render(*o); });
}

void syncs_command(CLI::App& app) {
  auto o = std::make_shared<SyncOptions>();
  app.add_option("FILE.mxm", o->file, "The module to play, or a song the import takes (XM, MOD, S3M, IT, ...),\nimported in memory")
      ->required()
      ->check(CLI::ExistingFile);
  // The 600 stands in the help only and nothing here enforces it, so it has to be changed together
  // with the default that syncs() works with.
  app.add_option("-s,--seconds", o->seconds,
                 "Longest emulated time to play: seconds or minutes and seconds "
                 "(\"1:30\"); default 600; the song's loop back to a row "
                 "already played ends it sooner")
      ->type_name("TIME");
  app.footer(
      "The module plays from order 0 on an emulated PC with the player's own "
      "timer, as in the show. One CSV line per change of the sync value "
      "(effect S): the emulated seconds since the player started, the order "
      "and row that set it, and the new value. The show's scene script waits "
      "for these values, so this is the timeline its scenes follow.\n\n"
      "Example: vrede-tool syncs " + host::example_data_dir() + "/vrede.mxm");
  app.callback([o] { syncs(*o); });
}

void trace_command(CLI::App& app) {
  auto o = std::make_shared<TraceOptions>();
  app.add_option("FILE.mxm", o->file, "The module to play, or a song the import takes (XM, MOD, S3M, IT, ...),\nimported in memory")->required()->check(CLI::ExistingFile);
  app.add_option("-s,--seconds", o->seconds,
                 "Emulated time to play: seconds (\"12.5\") or minutes and seconds (\"1:30\"); default 10 "
                 "seconds unless --ticks is given")
      ->type_name("TIME");
  // Not exclusive with --seconds, unlike the two lengths of render: both may be given, and the
  // help promises that the earlier end counts.
  app.add_option("-t,--ticks", o->ticks, "Number of player ticks to print (with --seconds: whichever ends first)")
      ->type_name("N")
      ->check(count_of_one_or_more());
  // Channels are counted from 0, so 31 is the last of the 32 a module can have. Several numbers
  // may follow one --channels, as in the example, and each is checked. A channel the module does
  // not use still passes, since the parser has not read the file.
  app.add_option("-c,--channels", o->channels, "Channels to show (default: every channel in use)")
      ->check(CLI::Range(0, 31));
  app.add_flag("--card", o->card, "Play on an emulated UltraSound (default: without a card)");
  // The bounds are written as unsigned numbers and both are allowed. At 1193182 periods a second
  // the upper one, 1000, makes a single port access last about 0.84 ms.
  app.add_option("--port-cost", o->port_cost,
                 "An experiment: every port access takes COUNTS periods of the PIT clock (1 is about "
                 "0.84 us, an ISA bus's pace; default 0, as the show runs). The tick work then takes time, "
                 "ticks stretch, and with enough of it ticks are dropped")
      ->type_name("COUNTS")
      ->check(CLI::Range(0u, 1000u));
  app.footer(
      "The module plays from order 0 on an emulated PC with the player's own timer, as in the show. Each line "
      "is one player tick as it stands at the end of the tick's work. time: the tick's start in PIT counts "
      "(1193182 a second) since the player started; order, row and tick (within the row); speed (ticks per "
      "row); timer_period (PIT counts per tick); sync_value (the value effect S set last). For each channel "
      "shown (numbered from 0): the working pitch, volume and panning of the tick, the frequency, volume and "
      "pan it gives the card, and the voice requests: stop_request, new_sample and start_offset (empty when "
      "the voice is not started).\n\n"
      "Example: vrede-tool trace " + host::example_data_dir() + "/vrede.mxm --seconds 2 --channels 0 3 > trace.csv");
  app.callback([o] { trace(*o); });
}

// One row of the table below, which is the single place where a command is made known: the help's
// list, the check of the first word and the choice of set-up all read it. setup is a plain
// function pointer, so a set-up function can carry no state of its own and keeps its options in
// the object its callback holds.
struct Command {
  const char* name;
  const char* help;
  void (*setup)(CLI::App&);
};

// In the order of the help's list.
const Command kCommands[] = {
    {"check", "Tell whether a show folder will play right, and when", check_command},
    {"contact-sheet", "Run the show headless and write one PNG with a frame of each scene", contact_sheet_command},
    {"export", "Convert an MXM module into a tracker song (XM)", export_command},
    {"import", "Convert a tracker song (XM, MOD, S3M, IT, ...) into an MXM module, with sync cues placed", import_command},
    {"inspect", "List a module: header, order list, instruments and samples, sync values, patterns on request",
     inspect_command},
    {"make-show", "Build a show folder from your own pictures and a song", make_show_command},
    {"pcx2png", "Convert a show picture (256-colour PCX) to a palette PNG", pcx2png_command},
    {"png2pcx", "Convert a picture (PNG, JPEG, WebP, ...) to a show picture (256-colour PCX)", png2pcx_command},
    {"render", "Play a module on the emulated UltraSound and write the sound to a WAV or FLAC file", render_command},
    {"syncs", "Print each change of the sync value with its time, order and row", syncs_command},
    {"trace", "Play a module and print one CSV line per player tick", trace_command},
};

// The whole word must match, in the same case: "export" is a command, "Export" and "exp" are not.
// The comparison is by content because word is a std::string; two plain char pointers would be
// compared by address.
bool is_command(const std::string& word) {
  return std::any_of(std::begin(kCommands), std::end(kCommands), [&](const Command& c) { return c.name == word; });
}

// Returns the exit status so that main can print and leave in one statement. The list of names is
// built from the table, so a new command appears in the message without a change here.
int no_command(const char* word) {
  std::string names;
  // The separator goes in front of each name but the first, which gives "check, contact-sheet,
  // export" with no comma at either end.
  for (const Command& command : kCommands) names += (names.empty() ? "" : ", ") + std::string(command.name);
  std::fprintf(stderr, "vrede-tool: no command '%s'; the commands are %s (vrede-tool --help tells more)\n", word,
               names.c_str());
  return kUsageError;
}

}  // namespace

// The steps depend on their order. `help` is first rewritten into --help, then the first word is
// checked, then the commands are registered, and parsing comes last because it also runs the
// chosen command. Each way out is turned into one of the exit statuses that the footer lists.
int main(int argc, char** argv) {
  CLI::App app{
      "vrede-tool: tools for the show's files (the MXM music module and the 256-colour PCX pictures),\n"
      "for tracker songs (XM) and for shows of your own.\n"
      "Pick one command; `vrede-tool COMMAND --help` tells what it takes.",
      "vrede-tool"};
  app.footer(
      "Exit status: 0 when the command has done its work (for check: when the show will play to its end), "
      "1 when it cannot, with a one-line message naming the file and what is wrong, 2 for a wrong command line "
      "(an unknown command or option, a value out of range), 130 when interrupted. `vrede-tool help COMMAND` "
      "is `vrede-tool COMMAND --help`.");
  // Exactly one command is needed, so running the program with no words is a parse error and ends
  // with status 2.
  app.require_subcommand(1);
  // The flag ends parsing by throwing, as --help does, and is caught below as a ParseError with
  // exit code 0.
  app.set_version_flag("-V,--version", "vrede-tool " VREDE_VERSION, "Print the version and end");

  // `help` alone is --help; `help COMMAND` is that command's --help.
  std::string help_flag = "--help";
  // argv may be pointed at this vector, and one of its entries at help_flag, so both are declared
  // out here to outlive the parsing. Inside the block below they would be gone before app.parse
  // reads them.
  std::vector<char*> help_words{argv[0]};
  if (argc > 1 && std::string(argv[1]) == "help") {
    // Two words, `help export`, make argc 3. A further word makes it 4 or more and is refused, as
    // it would otherwise be dropped without notice.
    if (argc > 3) {
      std::fprintf(stderr, "vrede-tool: help takes one command at most (vrede-tool help COMMAND)\n");
      return kUsageError;
    }
    // `help export` becomes `vrede-tool export --help`, and `help` alone becomes `vrede-tool
    // --help`. The command's name is put in first, so `help nonsense` still meets the check of the
    // first word below and is answered with the list of commands.
    if (argc == 3) help_words.push_back(argv[2]);
    help_words.push_back(help_flag.data());
    // Taken after the last push_back, which may move the vector's storage. No null pointer ends
    // the new list as it does the system's argv, so argc is its only bound.
    argc = static_cast<int>(help_words.size());
    argv = help_words.data();
  }
  // A first word that names no command: say so, rather than that a command is
  // missing.
  if (argc > 1 && argv[1][0] != '-' && !is_command(argv[1])) return no_command(argv[1]);

  // Only the command named gets its options, checks and help built: the
  // others are listed by name alone, which is all that the program's own
  // help shows of them. (make-show's help runs the show's script to list its
  // slots, which every other command would otherwise pay for at start-up.)
  for (const Command& command : kCommands) {
    // Every command is registered, set up or not, so that the parser knows its name and the
    // program's help can list it.
    CLI::App* sub = app.add_subcommand(command.name, command.help);
    // This relies on the command being the first word. The program's own options, --help and
    // --version, end the run, so nothing useful can stand before it. A new program option that may
    // precede a command would leave that command without its options and its callback, and this
    // test would have to change with it.
    if (argc > 1 && command.name == std::string(argv[1])) command.setup(*sub);
  }
  try {
    // The command's work happens inside this call, through its callback, so the clauses below
    // receive the errors of the parser and of the commands alike. ParseError has to be caught
    // before std::exception, from which it derives; otherwise --help would be reported as a
    // failure.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version end here with status 0; a wrong command line
    // gets the parser's message, under the program's name, and status 2.
    if (e.get_exit_code() == 0) return app.exit(e);
    // app.exit is not used for errors because it would return CLI11's own number for the kind of
    // error, where the footer promises 2.
    std::fprintf(stderr, "vrede-tool: %s\nRun 'vrede-tool --help' for the commands, 'vrede-tool COMMAND --help' for one.\n",
                 e.what());
    return kUsageError;
  } catch (const UsageError& e) {
    // For mistakes in the options that only the command itself can find. They share the status of
    // a parse error, but the message stands alone, without the hint about --help.
    std::fprintf(stderr, "vrede-tool: %s\n", e.what());
    return kUsageError;
  } catch (const std::exception& e) {
    // A command stopped by Ctrl+C or a kill has cleaned up and says so; it
    // ends as an interrupted program does.
    if (host::stop_signal_received()) {
      // The signal is asked about, not the type of the exception, so an error that arrives after a
      // stop signal counts as an interruption whatever its cause. Its text is still printed, since
      // it may say what was being done.
      std::fprintf(stderr, "vrede-tool: interrupted; %s\n", e.what());
      return kInterrupted;
    }
    std::fprintf(stderr, "vrede-tool: %s\n", e.what());
    return 1;
  }
  // Stays 0 unless check has set it, so a command that returns normally counts as done.
  return command_status;
}
