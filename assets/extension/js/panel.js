// Pelmora panel: asks the host script how many expressions in the open
// project fail to evaluate and shows the answer.
//
// The host is reached through the CEP runtime's own window.__adobe_cep__
// object; no helper library is loaded.
(function () {
  "use strict";

  var TEXT = {
    scanning: "正在扫描当前项目…",
    rescan: "重新扫描",
    busy: "正在扫描…",
    noHost: "未连接到 After Effects。请在 AE 中通过「窗口 → 扩展」打开本面板。",
    hostFailed: "AE 没有返回扫描结果。请重启 AE 后再试；若仍失败，请重新安装 Pelmora。",
    badAnswer: "无法读取扫描结果：",
    clean: "没有发现出错的表达式。",
    dirty: "发现 {errors} 个出错的表达式。",
    checked: "共检查 {expressions} 个表达式，{comps} 个合成。",
    hint: "可能是名称写错了：「{from}」→「{to}」",
    more: "另有 {count} 处未列出。"
  };

  // The runtime answers this string when the host script threw or the
  // function is not defined (the bridge failed to load).
  var EVAL_SCRIPT_ERROR = "EvalScript error.";

  var countView = document.getElementById("count");
  var summaryView = document.getElementById("summary");
  var errorsView = document.getElementById("errors");
  var rescanButton = document.getElementById("rescan");

  function format(template, values) {
    return template.replace(/\{(\w+)\}/g, function (whole, key) {
      return Object.prototype.hasOwnProperty.call(values, key) ? String(values[key]) : whole;
    });
  }

  function runtime() {
    var cep = window.__adobe_cep__;
    return cep && typeof cep.evalScript === "function" ? cep : null;
  }

  // The runtime hands out the extension folder as a file: URI, which the
  // host's Folder object does not accept; on Windows the drive letter follows
  // a third slash ("file:///C:/…").
  function extensionFolder(cep) {
    if (typeof cep.getSystemPath !== "function") {
      return "";
    }
    try {
      var path = decodeURI(String(cep.getSystemPath("extension")));
      path = path.replace(/^file:\/\//, "");
      if (/^\/[A-Za-z]:/.test(path)) {
        path = path.substring(1);
      }
      return path;
    } catch (e) {
      return "";
    }
  }

  function clearList() {
    while (errorsView.firstChild) {
      errorsView.removeChild(errorsView.firstChild);
    }
  }

  function line(className, text) {
    var div = document.createElement("div");
    div.className = className;
    div.textContent = text;
    return div;
  }

  function showFailure(message) {
    countView.textContent = "–";
    countView.className = "count";
    summaryView.textContent = message;
    summaryView.className = "summary failure";
    clearList();
  }

  function showResult(result) {
    var errors = Number(result.errors) || 0;
    countView.textContent = String(errors);
    countView.className = errors > 0 ? "count has-errors" : "count clean";
    summaryView.className = "summary";
    summaryView.textContent =
      (errors > 0 ? format(TEXT.dirty, { errors: errors }) : TEXT.clean) +
      format(TEXT.checked, {
        expressions: Number(result.expressions) || 0,
        comps: Number(result.comps) || 0
      });

    clearList();
    var listed = result.listed instanceof Array ? result.listed : [];
    for (var i = 0; i < listed.length; i++) {
      var entry = listed[i];
      var item = document.createElement("li");
      item.appendChild(line("where", [entry.comp, entry.layer, entry.property].join(" › ")));
      item.appendChild(line("message", entry.error));
      if (entry.suggestion) {
        item.appendChild(line("hint", format(TEXT.hint, entry.suggestion)));
      }
      errorsView.appendChild(item);
    }
    if (errors > listed.length) {
      var more = document.createElement("li");
      more.className = "more";
      more.textContent = format(TEXT.more, { count: errors - listed.length });
      errorsView.appendChild(more);
    }
  }

  function handleAnswer(answer) {
    if (typeof answer !== "string" || answer === "" || answer === EVAL_SCRIPT_ERROR) {
      showFailure(TEXT.hostFailed);
      return;
    }
    var result;
    try {
      result = JSON.parse(answer);
    } catch (e) {
      showFailure(TEXT.badAnswer + answer);
      return;
    }
    if (!result || result.ok !== true) {
      showFailure(result && result.message ? String(result.message) : TEXT.hostFailed);
      return;
    }
    showResult(result);
  }

  function scan() {
    var cep = runtime();
    if (cep === null) {
      showFailure(TEXT.noHost);
      return;
    }
    rescanButton.disabled = true;
    rescanButton.textContent = TEXT.busy;
    summaryView.className = "summary";
    summaryView.textContent = TEXT.scanning;
    var script = "pelmoraCountExpressionErrors(" + JSON.stringify(extensionFolder(cep)) + ")";
    cep.evalScript(script, function (answer) {
      rescanButton.disabled = false;
      rescanButton.textContent = TEXT.rescan;
      handleAnswer(answer);
    });
  }

  rescanButton.textContent = TEXT.rescan;
  rescanButton.addEventListener("click", scan);
  scan();
})();
