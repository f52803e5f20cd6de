// The parts of the touch levels' closed form made of the period N and the
// deviations k alone, in the order docs/exactness.md writes them, for the
// peers' queries (band.mjs here and in ../polars/): each query computes the
// rest from the known window's sum S and sum of squares Q per row, as
//
//   b = bFactor·S,  c = (cS·S)·S + cQ·Q,  D = b·b − (c·a)·4,
//   upper = (√D − b)/twoA,  lower = (−b − √D)/twoA   (where D ≥ 0),
//
// in double arithmetic. The k² inside c is rounded to a float first, as the
// module does.
export function coefficients(n, k) {
  const k2f = Math.fround(k * k);
  return {
    a: (n - 1) * (n - 1) + (1 - n) * k * k,
    twoA: 2 * ((n - 1) * (n - 1) + (1 - n) * k * k),
    bFactor: (k * k + (1 - n)) * 2,
    cS: k2f + 1,
    cQ: -n * k * k,
  };
}

// PERIOD and DEVIATIONS as the command line gives them to band.mjs.
export function periodAndDeviations(period = '20', deviations = '2') {
  const n = Number(period);
  const k = Math.fround(Number(deviations)); // pavik reads k as a float
  if (!Number.isInteger(n) || n < 2 || !Number.isFinite(k)) {
    return null;
  }
  return { n, k };
}
