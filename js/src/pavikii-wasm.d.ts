// Types of `import wasmUrl from 'pavik-bands/pavikii.wasm'`, which a
// bundler resolves to where it put the file (esbuild's file loader, an
// asset of webpack or Vite).

/** The URL or path of the package's pavikii.wasm in the bundle: pass it to init(). */
declare const wasmUrl: string;
export default wasmUrl;
