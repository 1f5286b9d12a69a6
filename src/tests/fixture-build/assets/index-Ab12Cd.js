console.log("main bundle");
export const answer = 42;
