// The set-up page: the list of networks the unit sees, the passphrase's show/hide toggle and
// the time-zone choice. The credentials and turn-off forms are plain HTML forms and work
// without this script.
//
// Every text that comes from the unit (network names, error texts) reaches the page through
// textContent or a form value, never as markup.
"use strict";

(function () {
  var SCAN_ERROR_PREFIX = "scan err: ";

  function byId(id) {
    return document.getElementById(id);
  }

  function setStatus(element, text, kind) {
    element.textContent = text;
    element.classList.remove("ok", "error");
    if (kind) {
      element.classList.add(kind);
    }
  }

  function showScriptParts() {
    var parts = document.querySelectorAll(".js-only");
    for (var i = 0; i < parts.length; i++) {
      parts[i].hidden = false;
    }
  }

  // ---- Network list ----

  // The answer of "/wifi-list/": {names: [...]} or {error: "..."}. The unit answers a JSON
  // array of names, null when it sees none, or a one-element array "scan err: <text>" when
  // the scan failed.
  function readNetworkAnswer(text) {
    var value;
    try {
      value = JSON.parse(text);
    } catch (e) {
      return {error: "the unit's answer could not be read"};
    }
    if (value === null) {
      return {names: []};
    }
    if (!Array.isArray(value)) {
      return {error: "the unit's answer could not be read"};
    }
    if (value.length === 1 && typeof value[0] === "string" &&
        value[0].indexOf(SCAN_ERROR_PREFIX) === 0) {
      return {error: value[0].slice(SCAN_ERROR_PREFIX.length)};
    }
    return {
      names: value.filter(function (name) {
        return typeof name === "string" && name !== "";
      })
    };
  }

  function chooseNetwork(name) {
    var ssid = byId("wifi-ssid");
    ssid.value = name;
    byId("password").focus();
  }

  function showNetworks(names) {
    var list = byId("network-list");
    var current = byId("wifi-ssid").value;
    while (list.firstChild) {
      list.removeChild(list.firstChild);
    }
    names.forEach(function (name, index) {
      var item = document.createElement("li");
      var label = document.createElement("label");
      var radio = document.createElement("input");
      var text = document.createElement("span");
      radio.type = "radio";
      radio.name = "network";
      radio.id = "network-" + index;
      radio.value = name;
      radio.checked = name === current;
      radio.addEventListener("change", function () {
        if (radio.checked) {
          chooseNetwork(name);
        }
      });
      text.className = "network-name";
      text.textContent = name;
      label.htmlFor = radio.id;
      label.appendChild(radio);
      label.appendChild(text);
      item.appendChild(label);
      list.appendChild(item);
    });
  }

  // Keeps the radio buttons in step with a name typed by hand.
  function markTypedName() {
    var typed = byId("wifi-ssid").value;
    var radios = byId("network-list").querySelectorAll("input[type=radio]");
    for (var i = 0; i < radios.length; i++) {
      radios[i].checked = radios[i].value === typed;
    }
  }

  function loadNetworks() {
    var status = byId("network-status");
    var button = byId("rescan");
    button.disabled = true;
    setStatus(status, "Looking for networks…");
    fetch("/wifi-list/", {cache: "no-store"})
      .then(function (response) {
        if (!response.ok) {
          throw new Error("status " + response.status);
        }
        return response.text();
      })
      .then(function (text) {
        var answer = readNetworkAnswer(text);
        if (answer.error !== undefined) {
          showNetworks([]);
          setStatus(status, "The unit could not scan for networks: " + answer.error, "error");
        } else if (answer.names.length === 0) {
          showNetworks([]);
          setStatus(status,
                    "No networks found. Refresh the list, or type the network name below.");
        } else {
          showNetworks(answer.names);
          setStatus(status, answer.names.length === 1 ? "1 network found, strongest first." :
                                                        answer.names.length +
                                                            " networks found, strongest first.");
        }
      })
      .catch(function (err) {
        showNetworks([]);
        setStatus(status, "No answer from the unit (" + err.message + "). Refresh the list.",
                  "error");
      })
      .finally(function () {
        button.disabled = false;
      });
  }

  // ---- Passphrase ----

  function setUpPassword() {
    var input = byId("password");
    var toggle = byId("show-password");
    var hint = byId("password-hint");
    toggle.addEventListener("click", function () {
      var show = input.type === "password";
      input.type = show ? "text" : "password";
      toggle.textContent = show ? "Hide" : "Show";
      toggle.setAttribute("aria-pressed", show ? "true" : "false");
      toggle.setAttribute("aria-label", show ? "Hide passphrase" : "Show passphrase");
    });
    toggle.setAttribute("aria-label", "Show passphrase");
    // A hint only: the unit decides what it accepts.
    input.addEventListener("input", function () {
      var n = input.value.length;
      if (n === 0) {
        hint.textContent = "8 to 63 characters.";
      } else if (n < 8 || n > 63) {
        hint.textContent = n + " characters; a passphrase has 8 to 63.";
      } else {
        hint.textContent = n + " characters.";
      }
    });
  }

  // ---- Time zone ----

  // Places whose name changed in the zone database, as some browsers still spell them and as
  // the database has them now. A name the unit does not know is tried once more in its other
  // spelling.
  var ZONE_RENAMES = {
    "Africa/Asmera": "Africa/Asmara",
    "America/Buenos_Aires": "America/Argentina/Buenos_Aires",
    "America/Catamarca": "America/Argentina/Catamarca",
    "America/Coral_Harbour": "America/Atikokan",
    "America/Cordoba": "America/Argentina/Cordoba",
    "America/Godthab": "America/Nuuk",
    "America/Indianapolis": "America/Indiana/Indianapolis",
    "America/Jujuy": "America/Argentina/Jujuy",
    "America/Louisville": "America/Kentucky/Louisville",
    "America/Mendoza": "America/Argentina/Mendoza",
    "Asia/Calcutta": "Asia/Kolkata",
    "Asia/Katmandu": "Asia/Kathmandu",
    "Asia/Rangoon": "Asia/Yangon",
    "Asia/Saigon": "Asia/Ho_Chi_Minh",
    "Atlantic/Faeroe": "Atlantic/Faroe",
    "Europe/Kiev": "Europe/Kyiv",
    "Pacific/Enderbury": "Pacific/Kanton",
    "Pacific/Ponape": "Pacific/Pohnpei",
    "Pacific/Truk": "Pacific/Chuuk"
  };

  function otherSpelling(name) {
    if (Object.prototype.hasOwnProperty.call(ZONE_RENAMES, name)) {
      return ZONE_RENAMES[name];
    }
    for (var old in ZONE_RENAMES) {
      if (Object.prototype.hasOwnProperty.call(ZONE_RENAMES, old) && ZONE_RENAMES[old] === name) {
        return old;
      }
    }
    return "";
  }

  function browserZone() {
    try {
      return Intl.DateTimeFormat().resolvedOptions().timeZone || "";
    } catch (e) {
      return "";
    }
  }

  function knownZones() {
    try {
      if (typeof Intl.supportedValuesOf === "function") {
        return Intl.supportedValuesOf("timeZone");
      }
    } catch (e) {
      // Fall back to the text field.
    }
    return null;
  }

  // Replaces the text field with a list of the browser's zones when it has one.
  function setUpZoneChoice() {
    var zones = knownZones();
    var here = browserZone();
    var field = byId("tz");
    if (!zones || zones.length === 0) {
      field.value = here;
      return;
    }
    zones = zones.slice();
    var select = document.createElement("select");
    select.id = "tz";
    select.name = "tz";
    zones.forEach(function (zone) {
      var option = document.createElement("option");
      option.value = zone;
      option.textContent = zone.replace(/_/g, " ");
      select.appendChild(option);
    });
    // Some browsers list no "UTC"; the browser's own zone may be missing too.
    [here, "UTC"].forEach(function (zone) {
      if (zone && zones.indexOf(zone) < 0) {
        zones.push(zone);
        var extra = document.createElement("option");
        extra.value = zone;
        extra.textContent = zone.replace(/_/g, " ");
        select.insertBefore(extra, select.firstChild);
      }
    });
    if (here) {
      select.value = here;
    }
    field.replaceWith(select);
  }

  // Resolves to {name, status}: the name last sent and the unit's answer to it.
  function postZone(name, retried) {
    return fetch("/timezone/", {
      method: "POST",
      headers: {"Content-Type": "application/json"},
      body: JSON.stringify({Timezone: name})
    }).then(function (response) {
      var other = otherSpelling(name);
      if (response.status === 400 && other !== "" && !retried) {
        return postZone(other, true);
      }
      return {name: name, status: response.status};
    });
  }

  function sendZone(event) {
    event.preventDefault();
    var name = byId("tz").value.trim();
    var status = byId("tz-status");
    var button = byId("set-tz");
    if (name === "") {
      setStatus(status, "Choose a time zone first.", "error");
      return;
    }
    button.disabled = true;
    setStatus(status, "Setting the time zone…");
    postZone(name, false)
      .then(function (answer) {
        if (answer.status === 200) {
          setStatus(status, "Time zone set to " + answer.name + ".", "ok");
        } else if (answer.status === 400) {
          setStatus(status, "The unit does not know the time zone " + name +
                                ". Choose another one.", "error");
        } else if (answer.status === 500) {
          setStatus(status, "The unit could not read the request. Try again.", "error");
        } else {
          setStatus(status, "Unexpected answer from the unit (status " + answer.status + ").",
                    "error");
        }
      })
      .catch(function (err) {
        setStatus(status, "No answer from the unit (" + err.message + ").", "error");
      })
      .finally(function () {
        button.disabled = false;
      });
  }

  function start() {
    showScriptParts();
    byId("rescan").addEventListener("click", loadNetworks);
    byId("wifi-ssid").addEventListener("input", markTypedName);
    setUpPassword();
    setUpZoneChoice();
    byId("tz-form").addEventListener("submit", sendZone);
    loadNetworks();
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", start);
  } else {
    start();
  }
})();
