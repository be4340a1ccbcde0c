// Runs in the program's script before the program starts: the page's side of the platform.
//   - URL query parameters named PLATFORM_* become the program's environment (the diagnostic variables); so do
//     those that differ only in letter case, for the program to name as unknown rather than pass over.
//   - The files listed in data_files.txt are fetched from beside the page into its file system; a file the
//     server does not have is left out, so loading it fails as a missing file does on the desktop.
//   - Log.txt is shown under the canvas and its lines go to the console as they are written.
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

async function fetchDataFiles() {
  let names = [];
  try {
    const list = await fetch('data_files.txt', {cache: 'no-store'});
    if (list.ok) names = (await list.text()).split('\n').map((n) => n.trim()).filter((n) => n);
    else console.warn('Point Lights: no data_files.txt beside the page (' + list.status + ')');
  } catch (error) {
    console.warn('Point Lights: cannot fetch data_files.txt: ' + error);
  }
  await Promise.all(names.map(async (name) => {
    if (!isPlainFileName(name)) {
      console.warn('Point Lights: data file name ignored: ' + JSON.stringify(name));
      return;
    }
    try {
      const response = await fetch(name, {cache: 'no-store'});
      if (!response.ok) {
        console.warn('Point Lights: ' + name + ': ' + response.status + ' ' + response.statusText);
        return;
      }
      FS.writeFile(name, new Uint8Array(await response.arrayBuffer()));
    } catch (error) {
      console.warn('Point Lights: cannot fetch ' + name + ': ' + error);
    }
  }));
}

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
  for (const line of fresh.split('\n')) if (line) console.log('Log.txt: ' + line);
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
  if (status) status.textContent = 'The demo ended (exit code ' + code + ').';
};

// A blob of a file in the page's file system, for the log's download link and the tests' captures.
Module.fileAsBase64 = (path) => {
  const bytes = FS.readFile(path);
  let text = '';
  for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
  return btoa(text);
};
