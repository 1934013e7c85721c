// The operator page: shows each frame the tracker's event stream sends and sends the
// operator's actions, which the tracker runs as its console's commands. Everything it shows
// comes from the frame's state (see operator_view.h for its fields); a section the state lacks
// hides what it would show, so a tracker with more features shows more without a new page.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  const svg = "http://www.w3.org/2000/svg";
  const keptLogEntries = 1000;
  const responseButtons = 8;

  let clockMs = 0;
  const pictureVersions = new Map();

  // ---- The event stream ---------------------------------------------------------------------

  function setLink(live, text) {
    const badge = $("link");
    badge.textContent = text;
    badge.className = "badge " + (live ? "on" : "off");
  }

  function connect() {
    const source = new EventSource("/api/events");
    source.addEventListener("state", (event) => {
      const frame = JSON.parse(event.data);
      show(frame.state);
      addLog(frame.log);
      document.body.dataset.frame = String(frame.frame);
      setLink(true, "live");
    });
    source.onerror = () => {
      setLink(false, "reconnecting");
      // A stream refused outright (too many pages open) is not retried by the browser.
      if (source.readyState === EventSource.CLOSED) {
        setTimeout(connect, 2000);
      }
    };
  }

  // ---- The state ----------------------------------------------------------------------------

  function text(id, value) {
    const element = $(id);
    if (element.textContent !== value) {
      element.textContent = value;
    }
  }

  function yesNo(value) {
    return value ? "yes" : "no";
  }

  function eyesText(eyes) {
    if (!eyes) return "\u2013";
    if (eyes[0] && eyes[1]) return "both";
    return eyes[0] ? "eye 0" : "eye 1";
  }

  function show(state) {
    clockMs = state.clock_ms ?? clockMs;
    if (state.tracker) {
      text("tracker-name", state.tracker.name);
      text("tracker-version", state.tracker.version);
      document.title = state.tracker.name + ": operator";
    }
    text("clock", String(clockMs));

    const mode = state.mode;
    if (mode) {
      text("mode", `${mode.name} (${mode.number})` + (mode.changing ? ", changing" : ""));
      $("mode").classList.toggle("changing", mode.changing);
      document.body.dataset.mode = String(mode.number);
    }

    const connection = state.connection;
    if (connection) {
      let line = connection.display ?? "none";
      if (connection.listeners > 0) line += ` (+${connection.listeners} listening)`;
      text("display-computer", line);
    }

    const file = state.data_file;
    if (file) {
      text("data-file", file.open ? `${file.name} (${file.messages} messages)` : "closed");
    }

    showRecording(state.recording);

    text("buttons-held", heldButtons(state.buttons ?? 0));
    text("input-port", "0x" + (state.input ?? 0).toString(16).toUpperCase().padStart(4, "0"));

    const cal = state.calibration;
    if (cal) {
      text("calibration",
           `calibrated ${yesNo(cal.calibrated)}, validated ${yesNo(cal.validated)}, ` +
           `${cal.points} points` + (cal.auto_accept_ms ? `, auto accept ${cal.auto_accept_ms} ms` : ""));
      const r = cal.last_result;
      text("result-line", r ? `last ${r.kind} at ${r.time_ms} ms: ${r.text} (code ${r.code})` : "");
    }

    if (state.sent) {
      text("sent", `${state.sent.packets} data packets, ${state.sent.samples} samples, ` +
                   `${state.sent.events} events`);
    }
    showFaults(state.faults);
    if (state.display) showDisplay(state.display);
    showTargets(state.targets);
    showPictures(state.pictures ?? {});
  }

  function heldButtons(word) {
    const held = [];
    for (let n = 1; n <= 15; ++n) {
      if (word & (1 << (n - 1))) held.push(String(n));
    }
    for (const button of document.querySelectorAll("#response-buttons button")) {
      button.classList.toggle("held", (word & (1 << (Number(button.dataset.button) - 1))) !== 0);
    }
    return held.length ? held.join(", ") : "none";
  }

  function showRecording(recording) {
    if (!recording) return;
    text("sample-rate", `${recording.sample_rate} Hz`);
    text("eyes", eyesText(recording.eyes));
    if (!recording.active) {
      text("recording", "no");
      text("gaze-text", "\u2013");
      placeGaze(0, null);
      placeGaze(1, null);
      return;
    }
    const to = [];
    if (recording.file_samples || recording.file_events) to.push("file");
    if (recording.link_samples || recording.link_events) to.push("link");
    text("recording", `since ${recording.since_ms} ms, to ${to.join(" and ") || "nowhere"}`);
    const gaze = recording.gaze ?? [null, null];
    const parts = [];
    for (let eye = 0; eye < 2; ++eye) {
      placeGaze(eye, gaze[eye]);
      if (recording.eyes[eye]) {
        parts.push(gaze[eye] ? `${eye}: ${gaze[eye].x.toFixed(1)}, ${gaze[eye].y.toFixed(1)}`
                             : `${eye}: no gaze`);
      }
    }
    text("gaze-text", parts.join(" \u00b7 "));
  }

  function placeGaze(eye, point) {
    const cursor = $("gaze-" + eye);
    if (!point) {
      cursor.setAttribute("hidden", "");
      return;
    }
    cursor.removeAttribute("hidden");
    cursor.setAttribute("cx", point.x.toFixed(1));
    cursor.setAttribute("cy", point.y.toFixed(1));
  }

  function showFaults(faults) {
    if (!faults) return;
    const on = [];
    if (faults.silent) on.push("silent");
    if (faults.busy) on.push("busy");
    if (faults.loss_percent) on.push(`loss ${faults.loss_percent} %`);
    if (faults.data_fault !== "none") on.push(`data ${faults.data_fault} ${faults.data_fault_percent} %`);
    text("faults", on.length ? on.join(", ") : "none");
    // The switches follow the tracker, unless the operator is about to change one.
    for (const name of ["busy", "silent"]) {
      const box = $("fault-" + name);
      if (document.activeElement !== box) box.checked = faults[name];
    }
  }

  let displayKey = "";
  function showDisplay(d) {
    const key = `${d.left} ${d.top} ${d.right} ${d.bottom}`;
    if (key === displayKey) return;
    displayKey = key;
    display = d;
    const width = d.right - d.left + 1;
    const height = d.bottom - d.top + 1;
    $("overlay").setAttribute("viewBox", `${d.left} ${d.top} ${width} ${height}`);
    const area = $("display-area");
    area.setAttribute("x", d.left);
    area.setAttribute("y", d.top);
    area.setAttribute("width", width);
    area.setAttribute("height", height);
    $("display").style.aspectRatio = `${width} / ${height}`;
    text("display-size", `${width} x ${height}`);
  }

  let pointsKey = "";
  function showTargets(targets) {
    const group = $("target-points");
    const marker = $("target");
    if (!targets) {
      if (pointsKey !== "") {
        group.replaceChildren();
        pointsKey = "";
      }
      marker.setAttribute("hidden", "");
      text("targets-line", "");
      return;
    }
    const key = targets.kind + JSON.stringify(targets.points) + targets.index;
    if (key !== pointsKey) {
      pointsKey = key;
      group.replaceChildren(...targets.points.map((p, i) => {
        const c = document.createElementNS(svg, "circle");
        c.setAttribute("cx", p.x);
        c.setAttribute("cy", p.y);
        c.setAttribute("r", 6);
        if (i < targets.index) c.classList.add("done");
        return c;
      }));
    }
    if (targets.shown) {
      marker.removeAttribute("hidden");
      marker.setAttribute("transform", `translate(${targets.shown.x} ${targets.shown.y})`);
      text("targets-line", `${targets.kind}: target ${targets.index + 1} of ` +
                           `${targets.points.length} at ${targets.shown.x}, ${targets.shown.y}`);
    } else {
      marker.setAttribute("hidden", "");
      text("targets-line", `${targets.kind}: waiting for the next target`);
    }
  }

  // ---- Pictures: the backdrop under the gaze, any other in a pane of its own ----------------

  let display = { left: 0, top: 0, right: 1023, bottom: 767 };

  function pictureCanvas(name) {
    if (name === "backdrop") return $("backdrop");
    let pane = $("picture-" + name);
    if (!pane) {
      pane = document.createElement("section");
      pane.id = "picture-" + name;
      pane.className = "pane picture-pane";
      const title = document.createElement("h2");
      title.textContent = name.replace(/_/g, " ");
      pane.append(title, document.createElement("canvas"));
      $("picture-panes").append(pane);
    }
    return pane.querySelector("canvas");
  }

  function drawPicture(name, picture, bytes) {
    if (bytes.byteLength !== picture.width * picture.height * 4) return;
    const canvas = pictureCanvas(name);
    const image = new ImageData(new Uint8ClampedArray(bytes), picture.width, picture.height);
    if (name === "backdrop") {
      // The display area's size, with the backdrop at its place on the display.
      canvas.width = display.right - display.left + 1;
      canvas.height = display.bottom - display.top + 1;
      canvas.getContext("2d").putImageData(image, picture.x - display.left, picture.y - display.top);
    } else {
      canvas.width = picture.width;
      canvas.height = picture.height;
      canvas.getContext("2d").putImageData(image, 0, 0);
    }
    canvas.removeAttribute("hidden");
  }

  function showPictures(pictures) {
    for (const [name, picture] of Object.entries(pictures)) {
      const key = `${picture.version} ${picture.x} ${picture.y} ${displayKey}`;
      if (pictureVersions.get(name) === key) continue;
      pictureVersions.set(name, key);
      fetch("/api/pictures/" + encodeURIComponent(name))
        .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(r.statusText))))
        .then((bytes) => drawPicture(name, picture, bytes))
        .catch(() => pictureVersions.delete(name));
    }
    for (const name of [...pictureVersions.keys()]) {
      if (name in pictures) continue;
      pictureVersions.delete(name);
      if (name === "backdrop") {
        $("backdrop").setAttribute("hidden", "");
      } else {
        $("picture-" + name)?.remove();
      }
    }
  }

  // ---- The log ------------------------------------------------------------------------------

  function logLine(time, kind, line) {
    const entry = document.createElement("div");
    entry.className = "entry " + kind;
    for (const [cls, value] of [["time", String(time)], ["kind", kind], ["text", line]]) {
      const span = document.createElement("span");
      span.className = cls;
      span.textContent = value;  // never markup: messages come from the display computer
      entry.append(span);
    }
    return entry;
  }

  function appendLog(entries) {
    if (!entries.length) return;
    const log = $("log");
    const following = log.scrollTop + log.clientHeight >= log.scrollHeight - 4;
    log.append(...entries);
    while (log.childElementCount > keptLogEntries) log.firstElementChild.remove();
    if (following) log.scrollTop = log.scrollHeight;
  }

  let lastNumber = 0;
  function addLog(entries) {
    const lines = [];
    for (const e of entries ?? []) {
      // The tracker sends at most its newest entries in a frame; the rest it says were skipped.
      if (lastNumber > 0 && e.number > lastNumber + 1) {
        lines.push(logLine("", "skipped", `${e.number - lastNumber - 1} entries not shown`));
      }
      lastNumber = Math.max(lastNumber, e.number);
      lines.push(logLine(e.time_ms, e.kind, e.text));
    }
    appendLog(lines);
  }

  // ---- Actions: the console's commands ------------------------------------------------------

  // Actions go one after another, each once the tracker has answered the one before: a press
  // and its release (mouse down, mouse up), or keys typed quickly, reach the tracker in the
  // order the operator made them, never overtaking each other on parallel connections.
  let lastAction = Promise.resolve();

  function act(command, args = []) {
    lastAction = lastAction.then(() => send(command, args));
    return lastAction;
  }

  async function send(command, args) {
    const line = [command, ...args].join(" ");
    try {
      const response = await fetch("/api/action", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ command, arguments: args }),
      });
      const body = await response.json();
      const answer = response.ok ? body.answer : `refused (${response.status}): ${body.error}`;
      text("answer", `${line}: ${answer}`);
      appendLog([logLine(clockMs, "operator", `${line}: ${answer}`)]);
    } catch (error) {
      text("answer", `${line}: not sent (${error.message})`);
    }
  }

  function hex(code) {
    return "0x" + code.toString(16).toUpperCase().padStart(4, "0");
  }

  // The tracker's key codes for a browser's key names; other keys are their characters.
  const namedKeys = {
    Enter: 13, Escape: 27, " ": 32, Backspace: 8, Tab: 9,
    ArrowUp: 0x4800, ArrowDown: 0x5000, ArrowLeft: 0x4b00, ArrowRight: 0x4d00,
    PageUp: 0x4900, PageDown: 0x5100,
  };

  function keyCode(event) {
    if (event.key in namedKeys) return namedKeys[event.key];
    const f = /^F([1-9]|10)$/.exec(event.key);
    if (f) return 0x3b00 + (Number(f[1]) - 1) * 0x100;
    if (event.key.length === 1 && event.key.charCodeAt(0) > 32 && event.key.charCodeAt(0) < 127) {
      return event.key.charCodeAt(0);
    }
    return null;
  }

  function setUpControls() {
    const box = $("response-buttons");
    for (let n = 1; n <= responseButtons; ++n) {
      const button = document.createElement("button");
      button.textContent = String(n);
      button.dataset.button = String(n);
      button.id = "button-" + n;
      let down = false;
      const press = () => { if (!down) { down = true; act("press", [String(n)]); } };
      const release = () => { if (down) { down = false; act("release", [String(n)]); } };
      button.addEventListener("pointerdown", press);
      button.addEventListener("pointerup", release);
      button.addEventListener("pointerleave", release);
      button.addEventListener("keydown", (e) => {
        if ((e.key === " " || e.key === "Enter") && !e.repeat) { e.preventDefault(); press(); }
      });
      button.addEventListener("keyup", (e) => {
        if (e.key === " " || e.key === "Enter") { e.preventDefault(); release(); }
      });
      box.append(button);
    }

    $("keyboard").addEventListener("keydown", (event) => {
      const code = keyCode(event);
      if (code === null || event.ctrlKey || event.altKey || event.metaKey) return;
      event.preventDefault();
      act("key", [hex(code)]);
    });
    for (const button of document.querySelectorAll("button.key")) {
      button.addEventListener("click", () => act("key", [button.dataset.key]));
    }

    $("accept").addEventListener("click", () => act("accept"));
    $("abort").addEventListener("click", () => act("abort"));
    $("end").addEventListener("click", () => act("end"));
    for (const name of ["busy", "silent"]) {
      const checkbox = $("fault-" + name);
      checkbox.addEventListener("change", () => act(name, [checkbox.checked ? "on" : "off"]));
    }
    $("data-fault-set").addEventListener("click", () =>
      act("data-fault", [$("data-fault-kind").value, String($("data-fault-percent").value)]));
    $("data-fault-clear").addEventListener("click", () => act("data-fault", ["off"]));
    $("input-set").addEventListener("click", () => act("input", [$("input-value").value.trim()]));
  }

  setUpControls();
  connect();
})();
