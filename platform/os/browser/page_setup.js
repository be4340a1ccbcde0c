// Runs in the program's script before the program starts: the page's side of the platform.
//   - URL query parameters named PLATFORM_* become the program's environment (the diagnostic variables); so do
//     those that differ only in letter case, for the program to name as unknown rather than pass over.
//   - The files listed in data_files.txt are fetched from beside the page into its file system, each within
//     Module.dataFileSeconds (30 s); a file the server does not give (missing, an HTTP error, a network
//     error, too slow) is left out, so loading it fails as a missing file does on the desktop, and why it
//     was not fetched goes to the status line and, through Module.dataFileProblems, to the program's log.
//   - Log.txt is shown under the canvas and its lines go to the console as they are written; the first thing
//     that failed (a data file, a load, the start, the graphics device) stays in the status line beside the
//     canvas, also after the end.
//   - Module.exitCode is set when the program ends; Module.framesPresented counts presented frames.
Module.preRun = Module.preRun || [];
Module.preRun.push(() => {
  // NOTE: no destructuring here: Emscripten 3.1.6's JavaScript optimiser mangles it.
  new URLSearchParams(window.location.search).forEach(function(value, name) {
    if (/^PLATFORM_[A-Z0-9_]+$/i.test(name)) ENV[name] = value;
  });
  addRunDependency('data files');
  fetchDataFiles().finally(() => removeRunDependency('data files'));
});

// A plain file name: no folders, nothing hidden, nothing the page would take as a path.
function isPlainFileName(name) {
  return /^[A-Za-z0-9_][A-Za-z0-9_.\-]*$/.test(name) && name.length <= 255;
}

// Why data files were not fetched, one line each ("NormalBox.mqo: the server answered HTTP 500 ..."); the
// program logs them at its start.
Module.dataFileProblems = [];
function dataFileProblem(line) {
  Module.dataFileProblems.push(line);
  console.warn('Point Lights: ' + line);
  showFailure(line);
}

// A file's bytes, or null with the reason given to dataFileProblem. The time limit covers the answer and the
// whole body, so a server that stalls or drips a byte at a time cannot hold the start for ever.
async function fetchWithinLimit(name) {
  const seconds = Module.dataFileSeconds || 30;
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), seconds * 1000);
  try {
    const response = await fetch(name, {cache: 'no-store', signal: controller.signal});
    if (!response.ok) {
      dataFileProblem(name + ': the server answered HTTP ' + response.status +
                      (response.statusText ? ' ' + response.statusText : ''));
      return null;
    }
    return new Uint8Array(await response.arrayBuffer());
  } catch (error) {
    // NOTE: the browser gives a failed connection no detail ("Failed to fetch"): refused, reset or cut.
    dataFileProblem(name + ': ' + (controller.signal.aborted
        ? 'not fetched within ' + seconds + ' s (the server stalled or sent too slowly)'
        : 'network error: the connection failed or was reset (' + error.message + ')'));
    return null;
  } finally {
    clearTimeout(timer);
  }
}

async function fetchDataFiles() {
  const list = await fetchWithinLimit('data_files.txt');
  const names = list ? new TextDecoder().decode(list).split('\n').map((n) => n.trim()).filter((n) => n) : [];
  await Promise.all(names.map(async (name) => {
    if (!isPlainFileName(name)) {
      console.warn('Point Lights: data file name ignored: ' + JSON.stringify(name));
      return;
    }
    const bytes = await fetchWithinLimit(name);
    if (bytes) FS.writeFile(name, bytes);
  }));
}

// The first failure the page or the program reports stays in the status line: the one that explains the rest
// (a data file not fetched, then its load failing). The status line is beside the canvas, where it is seen.
let failureShown = '';
function showFailure(line) {
  if (failureShown) return;
  failureShown = line;
  const status = document.getElementById('status');
  if (status) status.textContent = 'Failed: ' + line + ' (see the log below). Escape ends the demo.';
}
// The log's lines that say something failed: a load, the start, a capture, the graphics device.
const kFailureLine = / failed: |^Initialisation failed: |^Graphics device( lost| unavailable)?: |^Capture failed: /;

// The log as the program has written it so far ("" before it exists).
Module.readLog = () => {
  try {
    return FS.readFile('Log.txt', {encoding: 'utf8'});
  } catch (error) {
    return '';
  }
};

let logShown = '';
function showLog() {
  const text = Module.readLog();
  if (text === logShown) return;
  // A restart recreates the file: everything is new again.
  const fresh = text.startsWith(logShown) ? text.slice(logShown.length) : text;
  for (const line of fresh.split('\n')) {
    if (!line) continue;
    console.log('Log.txt: ' + line);
    // After the line's time stamp.
    const message = line.replace(/^\s*\d+ ms\s+/, '');
    if (kFailureLine.test(message)) showFailure(message);
  }
  logShown = text;
  const view = document.getElementById('log');
  if (view) view.textContent = text;
}
Module.postRun = Module.postRun || [];
Module.postRun.push(() => { Module.logTimer = setInterval(showLog, 200); });

// NOTE: exit() ends the program by throwing ExitStatus up through the page's callbacks: an ending, not an error.
window.addEventListener('error', (event) => { if (event.error instanceof ExitStatus) event.preventDefault(); });
window.addEventListener('unhandledrejection', (event) => { if (event.reason instanceof ExitStatus) event.preventDefault(); });

Module.onExit = (code) => {
  showLog();
  clearInterval(Module.logTimer);
  Module.exitCode = code;
  // Only the status line changes: the log's download link beside it stays, with the whole log.
  const status = document.getElementById('status');
  if (status) status.textContent = 'The demo ended (exit code ' + code + ')' +
      (failureShown ? ': failed: ' + failureShown + ' (see the log below).' : '.');
};

// A blob of a file in the page's file system, for the log's download link and the tests' captures.
Module.fileAsBase64 = (path) => {
  const bytes = FS.readFile(path);
  let text = '';
  for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
  return btoa(text);
};
