// tavrix console: the page's side. Every request carries the token in a
// header of its own; codes travel in request bodies only.
"use strict";

const TOKEN = new URLSearchParams(location.search).get("token") || "";
const $ = (id) => document.getElementById(id);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

async function api(method, path, body) {
  const options = { method, headers: { "X-Console-Token": TOKEN } };
  if (body !== undefined) {
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  const text = await response.text();
  let value = null;
  try { value = JSON.parse(text); } catch (e) { value = null; }
  if (!response.ok) throw new Error((value && value.error) || text.trim() || ("the console answered " + response.status));
  return value;
}

function say(id, text, kind) {
  const element = $(id);
  element.textContent = text;
  element.className = "status " + (kind || "");
}

// How far a running job's transfer got, from its fields.
function progressWords(job) {
  if (!(job.total > 0)) return "";
  let words = " " + job.done + "/" + job.total + " bytes";
  if (job.bytes_per_second !== null && job.seconds_left !== null)
    words += ", " + job.bytes_per_second + " B/s, " + job.time_left + " left";
  return words;
}

// Whether a job's code went to the card, so that its counter may have changed.
function codePresented(job) {
  return !!((job.result && job.result.code_presented) || (job.failure && job.failure.code_presented));
}
// Whether a failed job knows the attempts left (a refused code, or one held back).
function attemptsKnown(job) { return !!job.failure && job.failure.attempts_left !== null; }

// The person's answer to a card with one attempt left: true to present the code.
function confirmLastAttempt(message) {
  const box = $("last-attempt");
  $("last-attempt-text").textContent = message;
  box.hidden = false;
  $("last-attempt-go").focus();
  return new Promise((resolve) => {
    const answer = (go) => {
      box.hidden = true;
      $("last-attempt-go").onclick = null;
      $("last-attempt-stop").onclick = null;
      resolve(go);
    };
    $("last-attempt-go").onclick = () => answer(true);
    $("last-attempt-stop").onclick = () => answer(false);
  });
}

// A job that presents a code: a card with one attempt left is given it only
// after the person confirms (the console holds it back until asked), and
// the security panel is read again after any job that presented a code,
// unless the job read it itself (present, whose session also shows the code).
async function runCodeJob(action, params, ui) {
  let job = await runJob(action, params, ui);
  if (job.state === "failed" && job.failure && job.failure.stage === "last_attempt") {
    if (await confirmLastAttempt(job.message)) job = await runJob(action, { ...params, last_attempt: true }, ui);
    else say(ui.status, "the code was not presented: the card still has 1 attempt left", "ok");
  }
  const readItself = job.state === "done" && job.result && job.result.counter !== undefined;
  if (!readItself && (codePresented(job) || attemptsKnown(job))) readSecurity(true);
  return job;
}

// One operation for the reader: queued, run, followed until it ends.
// ui: { status, progress, cancel, buttons } for where its news is shown.
let busyButtons = [];
async function runJob(action, params, ui) {
  const buttons = ui.buttons || [];
  buttons.forEach((b) => { b.disabled = true; });
  busyButtons.push(...buttons);
  let id = null;
  const cancel = ui.cancel ? $(ui.cancel) : null;
  const onCancel = () => { if (id !== null) api("POST", "/api/jobs/" + id + "/cancel").catch(() => {}); };
  try {
    say(ui.status, "waiting for the reader…", "busy");
    id = (await api("POST", "/api/jobs", { action, params })).id;
    if (cancel) { cancel.hidden = false; cancel.disabled = false; cancel.addEventListener("click", onCancel); }
    for (;;) {
      const job = await api("GET", "/api/jobs/" + id);
      if (job.state === "running") say(ui.status, "working…" + progressWords(job), "busy");
      if (ui.progress && job.total > 0) {
        const bar = $(ui.progress);
        bar.hidden = false;
        bar.max = job.total;
        bar.value = job.done;
      }
      if (job.state === "done") { say(ui.status, job.message, "ok"); return job; }
      if (job.state === "failed" || job.state === "cancelled") {
        const next = job.failure && job.failure.next_step;
        say(ui.status, next ? job.message + "\nNext: " + next : job.message, "error");
        return job;
      }
      await sleep(120);
    }
  } catch (error) {
    say(ui.status, error.message, "error");
    return { state: "failed", message: error.message };
  } finally {
    if (cancel) { cancel.hidden = true; cancel.removeEventListener("click", onCancel); }
    buttons.forEach((b) => { b.disabled = false; });
    busyButtons = busyButtons.filter((b) => !buttons.includes(b));
    refreshState();
    refreshEditButtons();
  }
}

// ---- Masked inputs: a code shows only when its "show" box is ticked.
function pairShow(inputId, showId) {
  $(showId).addEventListener("change", () => { $(inputId).type = $(showId).checked ? "text" : "password"; });
}

// ---- Reader state.
let cardTypes = [];
function cardType() { return $("card-type").value; }
function typeInfo() { return cardTypes.find((t) => t.name === cardType()) || { size: 0, code_length: 0 }; }

async function refreshState() {
  try {
    const state = await api("GET", "/api/state");
    $("state-port").textContent = state.port_label;
    $("state-device").textContent = state.device;
    const check = $("state-check");
    check.textContent = state.check === null ? "not checked yet" : state.check;
    check.className = state.check_ok === null ? "" : (state.check_ok ? "ok" : "bad");
    $("state-power").textContent = state.power + (state.running ? " (" + state.running.action + " running)" : "");
    if (cardTypes.length === 0) {
      cardTypes = state.card_types;
      const select = $("card-type");
      for (const type of cardTypes) {
        const option = document.createElement("option");
        option.value = type.name;
        option.textContent = type.name + " (" + type.size + " bytes)";
        select.appendChild(option);
      }
      select.value = state.card;
    }
  } catch (error) {
    $("state-check").textContent = error.message;
  }
}

// ---- Card memory grid.
let memory = null;     // { card, bytes: [..], protect: "1101..." or null }
const edits = new Map();  // address -> new byte

function hex2(value) { return value.toString(16).toUpperCase().padStart(2, "0"); }
function printable(value) { return value >= 0x20 && value < 0x7F ? String.fromCharCode(value) : "."; }
function isProtected(address) { return memory && memory.protect && address < memory.protect.length && memory.protect[address] === "0"; }
function shown(address) { return edits.has(address) ? edits.get(address) : memory.bytes[address]; }

function drawGrid() {
  const body = $("memory-grid").tBodies[0];
  body.textContent = "";
  if (!memory) return;
  for (let row = 0; row < memory.bytes.length; row += 16) {
    const tr = document.createElement("tr");
    const at = document.createElement("td");
    at.className = "address";
    at.textContent = row.toString(16).toUpperCase().padStart(4, "0");
    tr.appendChild(at);
    for (let i = row; i < row + 16 && i < memory.bytes.length; ++i) {
      const td = document.createElement("td");
      td.className = "byte" + (i % 16 === 8 ? " gap" : "");
      td.dataset.address = String(i);
      tr.appendChild(td);
    }
    const ascii = document.createElement("td");
    ascii.className = "ascii";
    ascii.dataset.row = String(row);
    tr.appendChild(ascii);
    body.appendChild(tr);
  }
  for (let row = 0; row < memory.bytes.length; row += 16) drawRow(row);
}

function drawRow(row) {
  let text = "";
  for (let i = row; i < row + 16 && i < memory.bytes.length; ++i) {
    const td = document.querySelector('#memory-grid td.byte[data-address="' + i + '"]');
    if (!td.querySelector("input")) td.textContent = hex2(shown(i));
    td.classList.toggle("edited", edits.has(i));
    td.classList.toggle("protected", isProtected(i));
    td.title = "0x" + i.toString(16).toUpperCase().padStart(4, "0") + (isProtected(i) ? ": protected" : "");
    text += printable(shown(i));
  }
  document.querySelector('#memory-grid td.ascii[data-row="' + row + '"]').textContent = text;
}

function refreshEditButtons() {
  const none = edits.size === 0;
  $("write-bytes").disabled = none || busyButtons.includes($("write-bytes"));
  $("discard-edits").disabled = none;
}

function editByte(td) {
  const address = Number(td.dataset.address);
  if (isProtected(address)) {
    say("memory-status", "byte 0x" + address.toString(16).toUpperCase().padStart(4, "0") +
        " is protected: its protection bit is 0, so the card keeps it as it is", "error");
    return;
  }
  if (td.querySelector("input")) return;
  const input = document.createElement("input");
  input.maxLength = 2;
  input.value = hex2(shown(address));
  input.setAttribute("aria-label", "byte " + address);
  td.textContent = "";
  td.appendChild(input);
  input.focus();
  input.select();
  let finished = false;
  const finish = (keep) => {
    if (finished) return;  // removing the input blurs it, which comes here again
    finished = true;
    const text = input.value.trim();
    input.remove();
    if (keep) {
      if (/^[0-9a-fA-F]{1,2}$/.test(text)) {
        const value = parseInt(text, 16);
        if (value === memory.bytes[address]) edits.delete(address); else edits.set(address, value);
      } else {
        say("memory-status", "\"" + text + "\" is not a byte in hex (00 to FF)", "error");
      }
    }
    drawRow(address - (address % 16));
    refreshEditButtons();
  };
  input.addEventListener("keydown", (event) => {
    if (event.key === "Enter") finish(true);
    if (event.key === "Escape") finish(false);
  });
  input.addEventListener("blur", () => finish(true));
}

// Runs of neighbouring edited bytes, one span each.
function editedSpans() {
  const addresses = [...edits.keys()].sort((a, b) => a - b);
  const spans = [];
  for (const address of addresses) {
    const last = spans[spans.length - 1];
    if (last && last.address + last.bytes.length === address) last.bytes.push(edits.get(address));
    else spans.push({ address, bytes: [edits.get(address)] });
  }
  return spans.map((s) => ({ address: s.address, hex: s.bytes.map(hex2).join("") }));
}

function bytesOf(hex) {
  const bytes = [];
  for (let i = 0; i < hex.length; i += 2) bytes.push(parseInt(hex.substr(i, 2), 16));
  return bytes;
}

async function readCard() {
  const job = await runJob("read_card", { card: cardType() },
    { status: "memory-status", progress: "read-progress", cancel: "read-cancel", buttons: [$("read-card")] });
  if (job.state !== "done") return;
  memory = { card: job.result.card, bytes: bytesOf(job.result.hex), protect: job.result.protect };
  edits.clear();
  drawGrid();
  refreshEditButtons();
}

async function writeBytes() {
  if (!memory) return;
  const job = await runCodeJob("write", { card: memory.card, code: $("write-code").value, spans: editedSpans() },
    { status: "memory-status", buttons: [$("write-bytes"), $("read-card")] });
  if (job.state !== "done") return;
  for (const span of job.result.spans) {
    bytesOf(span.hex).forEach((value, i) => { memory.bytes[span.address + i] = value; edits.delete(span.address + i); });
  }
  drawGrid();
  refreshEditButtons();
}

// ---- Security memory.
let storedCode = null;
function drawStoredCode() {
  const element = $("sec-code");
  if (storedCode === null) { element.textContent = "–"; return; }
  element.textContent = $("sec-code-show").checked ? storedCode : "*".repeat(storedCode.length);
}

function showSecurity(result) {
  $("sec-counter").textContent = "0x" + result.counter;
  $("sec-attempts").textContent = result.attempts_text;
  storedCode = result.code;
  drawStoredCode();
}

// quiet: only the fields change, the status line keeps what it says.
async function readSecurity(quiet) {
  const job = await runJob("security", { card: cardType() },
    { status: quiet ? "security-quiet" : "security-status", buttons: [$("read-security")] });
  if (job.state === "done") showSecurity(job.result);
}

async function presentCode() {
  const job = await runCodeJob("present", { card: cardType(), code: $("present-code").value },
    { status: "security-status", buttons: [$("present"), $("change")] });
  if (job.state === "done") showSecurity(job.result);
}

async function changeCode() {
  await runCodeJob("change", { card: cardType(), code: $("present-code").value, new_code: $("new-code").value },
    { status: "security-status", buttons: [$("present"), $("change")] });
}

// ---- Guest card.
let guest = null;
// The header that a guest card's type begins with, as the catalogue serves it.
function guestCardHeader() {
  const type = cardTypes.find((t) => t.guest_card);
  if (!type || !type.header) return "present";
  return type.header.match(/../g).join(" ") + " (a " + type.name + " card)";
}

function showGuest(fields) {
  guest = fields;
  $("guest-block0").textContent = fields.block0.hex;
  $("guest-header").textContent = fields.block0.header_ok ? guestCardHeader() : "missing";
  $("guest-directory").textContent = fields.block0.directory.join(" ");
  $("guest-record-address").textContent = fields.block0.record_entry === null ? "none" :
    "entry " + fields.block0.record_entry + ", address " + fields.block0.record_address;
  $("guest-block1-first").textContent = fields.block1.first;
  $("guest-block1-data").value = fields.block1.data;
  $("guest-block1-check").textContent = fields.block1.check;
  $("guest-record-mark").textContent = fields.record.mark;
  $("guest-record-data").value = fields.record.data;
  $("guest-record-sequence").textContent = fields.record.sequence;
  $("guest-record-check").textContent = fields.record.check;
  $("guest-write").disabled = false;
}

async function guestRead() {
  const job = await runJob("guest_read", {}, { status: "guest-status", buttons: [$("guest-read"), $("guest-write")] });
  if (job.state === "done") showGuest(job.result);
}

async function guestWrite() {
  if (!guest) return;
  const job = await runCodeJob("guest_write", {
    block0: guest.block0.hex, block1_data: $("guest-block1-data").value,
    record_data: $("guest-record-data").value, sequence: guest.record.sequence, code: $("guest-code").value,
  }, { status: "guest-status", buttons: [$("guest-read"), $("guest-write")] });
  if (job.state === "done") showGuest(job.result);
}

// ---- Cipher.
async function cipher(encrypt) {
  const job = await runJob("cipher", { encrypt, key: $("cipher-key").value, text: $("cipher-text").value },
    { status: "cipher-status", buttons: [$("encipher"), $("decipher")] });
  $("cipher-result").textContent = job.state === "done" ? job.result.text : "";
}

// ---- Frames panel.
let lastLine = 0;
async function pollFrames() {
  for (;;) {
    try {
      const answer = await api("GET", "/api/frames?after=" + lastLine);
      const panel = $("frames");
      for (const line of answer.lines) {
        const row = document.createElement("div");
        row.className = "line " + line.kind;
        row.textContent = line.text;
        if (line.words) {
          const words = document.createElement("span");
          words.className = "words" + (line.ok ? "" : " bad");
          words.textContent = "  → " + line.words;
          row.appendChild(words);
        }
        panel.appendChild(row);
        lastLine = line.seq;
      }
      while (panel.childElementCount > 3000) panel.firstElementChild.remove();
      if (answer.lines.length > 0 && $("frames-follow").checked) panel.scrollTop = panel.scrollHeight;
      if (answer.lines.length === 0) await sleep(250);
    } catch (error) {
      await sleep(1000);
    }
  }
}

// ---- Wiring.
function start() {
  // The quiet status of a background security read goes nowhere visible.
  const quiet = document.createElement("span");
  quiet.id = "security-quiet";
  quiet.hidden = true;
  document.body.appendChild(quiet);

  $("check").addEventListener("click", () => runJob("check", {}, { status: "reader-status", buttons: [$("check")] }));
  $("power-on").addEventListener("click", () => runJob("power", { on: true }, { status: "reader-status" }));
  $("power-off").addEventListener("click", () => runJob("power", { on: false }, { status: "reader-status" }));
  $("read-card").addEventListener("click", readCard);
  $("write-bytes").addEventListener("click", writeBytes);
  $("discard-edits").addEventListener("click", () => { edits.clear(); drawGrid(); refreshEditButtons(); });
  $("memory-grid").addEventListener("click", (event) => {
    const td = event.target.closest("td.byte");
    if (td) editByte(td);
  });
  $("read-security").addEventListener("click", () => readSecurity(false));
  $("present").addEventListener("click", presentCode);
  $("change").addEventListener("click", changeCode);
  $("sec-code-show").addEventListener("change", drawStoredCode);
  $("guest-read").addEventListener("click", guestRead);
  $("guest-write").addEventListener("click", guestWrite);
  $("encipher").addEventListener("click", () => cipher(true));
  $("decipher").addEventListener("click", () => cipher(false));
  $("frames-clear").addEventListener("click", () => { $("frames").textContent = ""; });
  $("card-type").addEventListener("change", () => {
    memory = null;
    edits.clear();
    drawGrid();
    refreshEditButtons();
    say("memory-status", "", "");
  });
  [["write-code", "write-code-show"], ["present-code", "present-code-show"], ["new-code", "new-code-show"],
   ["guest-code", "guest-code-show"], ["cipher-key", "cipher-key-show"]].forEach(([i, s]) => pairShow(i, s));

  refreshState();
  setInterval(refreshState, 1500);
  pollFrames();
}

document.addEventListener("DOMContentLoaded", start);
