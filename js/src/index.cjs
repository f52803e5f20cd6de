// require('pavik-bands') on a Node that cannot require() an ES module:
// Node 18, 20 before 20.19 and 22 before 22.12. (Later ones take the
// package's "module-sync" export there and get the ES module itself.)
//
//   const { init, bandTouch } = require('pavik-bands');
//   await init(); // in an async function, before any other call
//
// init() loads the ES module with import() and then the WebAssembly
// module: it is the one module an import gets, loaded once. The functions
// and classes here forward to it; before init() they throw as the
// module's calls do. NO_VALUE, MODES and defaultWasmUrl are the module's
// own, so they are there once init() has loaded it: read them from the
// package after init() (pavik.NO_VALUE), not by destructuring before.
'use strict';

const NOT_LOADED = 'pavik-bands: the WebAssembly module is not loaded: await init() first';

let api = null; // the ES module, once init() has imported it
let importing = null;

function init(source) {
  importing ??= import('./index.js').then(
    (module) => (api = module),
    (err) => {
      importing = null; // a later call may try again
      throw err;
    },
  );
  return importing.then((module) => module.init(source));
}

function loaded() {
  if (api === null) throw new Error(NOT_LOADED);
  return api;
}

exports.init = init;
exports.isReady = () => api !== null && api.isReady();

// Every other export of src/index.js, by kind (js/test/package.test.js
// checks that the names are the ES module's).
const FUNCTIONS = [
  'modeNumber',
  'toFloat32Array',
  'pavikII',
  'bandTouch',
  'bands',
  'levels',
  'levelsByGroup',
  'screen',
  'dateKind',
  'dateKey',
  'startsWithDates',
  'checkDateOrder',
  'findSeveralSeries',
  'dateOrderMessages',
  'severalSeriesMessage',
  'findColumn',
  'parseFloat32',
  'readFloat32',
  'formatFloat',
  'float32Bits',
  'float32FromBits',
];
const CLASSES = ['Stream', 'ColumnError'];
const VALUES = ['NO_VALUE', 'MODES', 'defaultWasmUrl'];

for (const name of FUNCTIONS) {
  exports[name] = {
    [name](...args) {
      return loaded()[name](...args);
    },
  }[name];
}

// new Stream(...) makes the module's Stream; instanceof asks the module's
// class, so that it holds for the objects the module makes too.
for (const name of CLASSES) {
  exports[name] = {
    [name]: class {
      constructor(...args) {
        return new (loaded()[name])(...args);
      }

      static [Symbol.hasInstance](value) {
        return api !== null && value instanceof api[name];
      }
    },
  }[name];
}

for (const name of VALUES) {
  Object.defineProperty(exports, name, {
    enumerable: true,
    get() {
      if (api === null)
        throw new Error(`pavik-bands: ${name} is the module's: read it once init() has loaded it`);
      return api[name];
    },
  });
}
